// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows functions the program calls, as their callers see them on
// either system (ours over the Linux desktop, the real ones on Windows):
// values and their types and sizes, the buffer rules of the A functions,
// the access a key was opened with, missing and malformed keys, closed
// handles and bad arguments, values seen by other processes, the per-user
// folder and the wallpaper requests that are refused.
#include "platform/WindowsApi.h"
#include "support/RegistrySandbox.h"
#include "support/RegistryValues.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// Qualified: on Windows the system's functions of the same names are global.
namespace p = platform;
using namespace testregistry;

namespace {

// The key every case works in, below HKEY_CURRENT_USER.
const char* const kSandboxName = "WindowsApiContract";

// A result of any error but ERROR_SUCCESS, where the systems give different ones.
constexpr p::LONG kRefused = -1;

// The sandbox's key path with `tail` appended.
QByteArray below(const char* tail)
{
    // A tail that begins with a backslash names something below the sandbox key; an empty one
    // gives the sandbox key itself.
    return QByteArray("Software\\Tessalo\\") + kSandboxName + tail;
}

} // namespace

// Each case runs between init, which makes a sandbox and takes its key path into m_key, and
// cleanup, which drops it. Within a case, keys are opened through Key or directly with
// RegOpenKeyExA, and values go through setString and query, or straight to the A functions where
// the exact arguments matter. Two cases start this same executable again with a --child- argument;
// main then calls child() and runs no tests, and the child reaches the same key through the fixed
// sandbox name.
class tst_WindowsApi : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stringValueRoundTrip();
    void dwordValueRoundTrip();
    void defaultValueHasNoName();
    void namesIgnoreCase();
    void tooSmallABufferGetsTheSizeAndNothingElse_data();
    void tooSmallABufferGetsTheSizeAndNothingElse();
    void accessIsThatOfTheOpenedKey_data();
    void accessIsThatOfTheOpenedKey();
    void missingAndMalformedKeys_data();
    void missingAndMalformedKeys();
    void missingKeysAndValues();
    void subkeyOfAnOpenKey();
    void closedHandlesAreRefused();
    void badArgumentsAreRefused();
    void valueNamesUpTo16383Characters();
    void valuesPersistAcrossRuns();
    void writersInSeveralProcessesAllLand();
    void windowsDirectoryBufferRules();
    void wallpaperRequestsThatCannotBeShownAreRefused_data();
    void wallpaperRequestsThatCannotBeShownAreRefused();

private:
    // Lives from init to cleanup, so it outlasts the child processes that a case starts and waits
    // for.
    std::unique_ptr<RegistrySandbox> m_sandbox;
    // The sandbox key's path below HKEY_CURRENT_USER, set anew by init for each case.
    QByteArray m_key;
};

void tst_WindowsApi::init()
{
    m_sandbox = std::make_unique<RegistrySandbox>(kSandboxName);
    QVERIFY(m_sandbox->isValid());
    m_key = m_sandbox->keyPath();
    // Child runs have no m_sandbox to ask and build the path with below(). Both ways must agree,
    // or parent and child would work in different keys.
    QCOMPARE(m_key, below(""));
}

void tst_WindowsApi::cleanup()
{
    // Qt Test calls this after a failed case too, so a QCOMPARE that returns early still gets its
    // sandbox dropped here.
    m_sandbox.reset();
}

void tst_WindowsApi::stringValueRoundTrip()
{
    // The writer has no right to query and the reader none to set, so what is read back has passed
    // from one open key to another.
    Key writer(p::HKEY_CURRENT_USER, m_key, p::KEY_SET_VALUE);
    QCOMPARE(writer.opened, p::ERROR_SUCCESS);
    QCOMPARE(setString(writer.handle, "TileWallpaper", "1"), p::ERROR_SUCCESS);
    QCOMPARE(setString(writer.handle, "Wallpaper", "/home/a/万華鏡.bmp"), p::ERROR_SUCCESS);

    Key reader(p::HKEY_CURRENT_USER, m_key, p::KEY_QUERY_VALUE);
    QCOMPARE(reader.opened, p::ERROR_SUCCESS);
    const Read tile = query(reader.handle, "TileWallpaper");
    QCOMPARE(tile.result, p::ERROR_SUCCESS);
    QCOMPARE(tile.type, p::REG_SZ);
    // The explicit length of 2 takes in the literal's own NUL.
    QCOMPARE(tile.data, QByteArray("1", 2)); // with its NUL
    QCOMPARE(query(reader.handle, "Wallpaper").data, QByteArray("/home/a/万華鏡.bmp") + '\0');

    // Setting again replaces; a text given without its NUL still reads back
    // with one, and one given with more after its NUL ends at the NUL.
    QCOMPARE(p::RegSetValueExA(
                 writer.handle, "TileWallpaper", 0, p::REG_SZ, reinterpret_cast<const p::BYTE*>("0"), 1),
        p::ERROR_SUCCESS);
    QCOMPARE(query(reader.handle, "TileWallpaper").data, QByteArray("0", 2));
    // The six bytes are a, b, NUL, c, d and the literal's own NUL; the first three come back.
    QCOMPARE(p::RegSetValueExA(
                 writer.handle, "Wallpaper", 0, p::REG_SZ, reinterpret_cast<const p::BYTE*>("ab\0cd"), 6),
        p::ERROR_SUCCESS);
    QCOMPARE(query(reader.handle, "Wallpaper").data, QByteArray("ab", 3));
}

void tst_WindowsApi::dwordValueRoundTrip()
{
    Key key(p::HKEY_CURRENT_USER, m_key, p::KEY_SET_VALUE | p::KEY_QUERY_VALUE);
    QCOMPARE(key.opened, p::ERROR_SUCCESS);
    // The four bytes all differ and the top bit is set, so lost or swapped bytes would show.
    const p::DWORD number = 0xCAFE0042;
    QCOMPARE(p::RegSetValueExA(
                 key.handle, "Number", 0, p::REG_DWORD, reinterpret_cast<const p::BYTE*>(&number), 4),
        p::ERROR_SUCCESS);
    const Read read = query(key.handle, "Number");
    QCOMPARE(read.result, p::ERROR_SUCCESS);
    QCOMPARE(read.type, p::REG_DWORD);
    QCOMPARE(read.data.size(), 4);
    p::DWORD back = 0;
    // Copied because a byte array promises no alignment for a DWORD. The size check above comes
    // first: when it fails, the case returns before four bytes are read.
    std::memcpy(&back, read.data.constData(), 4);
    QCOMPARE(back, number);
}

void tst_WindowsApi::defaultValueHasNoName()
{
    Key key(p::HKEY_CURRENT_USER, m_key, p::KEY_ALL_ACCESS);
    QCOMPARE(key.opened, p::ERROR_SUCCESS);
    // Until one is set, the default value is missing like any other, not an empty text.
    QCOMPARE(query(key.handle, nullptr).result, p::ERROR_FILE_NOT_FOUND);
    QCOMPARE(setString(key.handle, nullptr, "default"), p::ERROR_SUCCESS);
    // A null name and an empty one mean the same value: each is used once to set and once to read.
    // The size 8 is the seven letters and the NUL.
    QCOMPARE(query(key.handle, "").data, QByteArray("default", 8));
    QCOMPARE(setString(key.handle, "", "again"), p::ERROR_SUCCESS);
    QCOMPARE(query(key.handle, nullptr).data, QByteArray("again", 6));
}

void tst_WindowsApi::namesIgnoreCase()
{
    {
        // The path is lower case here and upper case for the read below. The two value names
        // differ only in case, so the second set must replace the first, and a third spelling must
        // find "2".
        Key key(p::HKEY_CURRENT_USER, QByteArray(m_key).toLower(), p::KEY_SET_VALUE);
        QCOMPARE(key.opened, p::ERROR_SUCCESS);
        QCOMPARE(setString(key.handle, "TileWallpaper", "1"), p::ERROR_SUCCESS);
        QCOMPARE(setString(key.handle, "tilewallpaper", "2"), p::ERROR_SUCCESS);
    }
    Key key(p::HKEY_CURRENT_USER, QByteArray(m_key).toUpper(), p::KEY_READ);
    QCOMPARE(key.opened, p::ERROR_SUCCESS);
    QCOMPARE(query(key.handle, "TILEWALLPAPER").data, QByteArray("2", 2));
}

void tst_WindowsApi::tooSmallABufferGetsTheSizeAndNothingElse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<p::DWORD>("size");
    // Six letters and the NUL.
    QTest::newRow("ASCII") << QByteArray("abcdef") << p::DWORD(7);
    // Three characters of three bytes each, and the NUL: sizes count UTF-8 bytes.
    QTest::newRow("Japanese") << QByteArray("万華鏡") << p::DWORD(10);
}

void tst_WindowsApi::tooSmallABufferGetsTheSizeAndNothingElse()
{
    QFETCH(QByteArray, text);
    QFETCH(p::DWORD, size);
    Key key(p::HKEY_CURRENT_USER, m_key, p::KEY_ALL_ACCESS);
    QCOMPARE(setString(key.handle, "Text", text), p::ERROR_SUCCESS);

    // No buffer: the type and the size.
    p::DWORD asked = 0;
    p::DWORD type = 0;
    // A null buffer with a size pointer is a question and succeeds, whereas a real buffer that is
    // too small gets ERROR_MORE_DATA.
    QCOMPARE(p::RegQueryValueExA(key.handle, "Text", nullptr, &type, nullptr, &asked), p::ERROR_SUCCESS);
    QCOMPARE(type, p::REG_SZ);
    QCOMPARE(asked, size);

    // One byte short, and a small one: nothing copied, the size needed.
    for (const p::DWORD room : { size - 1, p::DWORD(4) }) {
        // The fill of 'x' would betray a partial copy. The rooms are 6 and 4 for the ASCII row, 9
        // and 4 for the Japanese one, where 4 bytes would end inside the second character.
        QByteArray buffer(static_cast<qsizetype>(room), 'x');
        // This goes in as the room available and comes out as the size needed, so it is set again
        // for each round.
        p::DWORD given = room;
        type = 0;
        QCOMPARE(p::RegQueryValueExA(
                     key.handle, "Text", nullptr, &type, reinterpret_cast<p::BYTE*>(buffer.data()), &given),
            p::ERROR_MORE_DATA);
        QCOMPARE(given, size);
        QCOMPARE(buffer, QByteArray(static_cast<qsizetype>(room), 'x'));
    }
    // Neither a type nor a size asked for: just whether it is there.
    QCOMPARE(p::RegQueryValueExA(key.handle, "Text", nullptr, nullptr, nullptr, nullptr), p::ERROR_SUCCESS);
}

void tst_WindowsApi::accessIsThatOfTheOpenedKey_data()
{
    QTest::addColumn<p::DWORD>("access");
    QTest::addColumn<p::LONG>("queryResult");
    QTest::addColumn<p::LONG>("setResult");
    const p::LONG allowed = p::ERROR_SUCCESS, denied = p::ERROR_ACCESS_DENIED;
    // The columns after the access are the results expected of a query and of a set, in that
    // order.
    QTest::newRow("set value only") << p::KEY_SET_VALUE << denied << allowed;
    QTest::newRow("query value only") << p::KEY_QUERY_VALUE << allowed << denied;
    QTest::newRow("read") << p::KEY_READ << allowed << denied;
    QTest::newRow("write") << p::KEY_WRITE << denied << allowed;
    QTest::newRow("all access") << p::KEY_ALL_ACCESS << allowed << allowed;
    // This right lets the key be opened but covers neither reading nor setting a value.
    QTest::newRow("enumerate only") << p::KEY_ENUMERATE_SUB_KEYS << denied << denied;
    // The generic bits are not among a key's own rights, so they count only once mapped to them:
    // generic read then allows the query and generic write the set.
    QTest::newRow("generic read") << p::DWORD(0x80000000) << allowed << denied;
    QTest::newRow("generic write") << p::DWORD(0x40000000) << denied << allowed;
    // Every right of a key's own and READ_CONTROL, as one number.
    QTest::newRow("0x2003F") << p::DWORD(0x2003F) << allowed << allowed;
}

void tst_WindowsApi::accessIsThatOfTheOpenedKey()
{
    QFETCH(p::DWORD, access);
    QFETCH(p::LONG, queryResult);
    QFETCH(p::LONG, setResult);
    {
        // The value is written through a key of its own, since the one under test may lack the
        // right to set. Without it, an allowed query would report a missing value and not success.
        Key setup(p::HKEY_CURRENT_USER, m_key, p::KEY_SET_VALUE);
        QCOMPARE(setString(setup.handle, "Existing", "old"), p::ERROR_SUCCESS);
    }
    Key key(p::HKEY_CURRENT_USER, m_key, access);
    // Opening succeeds in every row; a missing right is reported only by the call that needs it.
    QCOMPARE(key.opened, p::ERROR_SUCCESS);
    char buffer[16] = {};
    p::DWORD size = sizeof buffer;
    QCOMPARE(p::RegQueryValueExA(
                 key.handle, "Existing", nullptr, nullptr, reinterpret_cast<p::BYTE*>(buffer), &size),
        queryResult);
    QCOMPARE(setString(key.handle, "Existing", "new"), setResult);

    // A third key, which may query, reads the outcome. It shows that a refused set left "old" in
    // place, not just that it returned an error.
    Key check(p::HKEY_CURRENT_USER, m_key, p::KEY_QUERY_VALUE);
    QCOMPARE(query(check.handle, "Existing").data,
        setResult == p::ERROR_SUCCESS ? QByteArray("new", 4) : QByteArray("old", 4));
}

void tst_WindowsApi::missingAndMalformedKeys_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<p::LONG>("opened");
    QTest::newRow("missing") << below("\\Nothing") << p::ERROR_FILE_NOT_FOUND;
    // Refused on both systems, for reasons of their own (a missing key here,
    // a bad path name on Windows).
    QTest::newRow("leading backslash") << QByteArray("\\") + below("") << kRefused;
    // One backslash at the end is tolerated, unlike one at the start.
    QTest::newRow("trailing backslash") << below("\\") << p::ERROR_SUCCESS;
    QTest::newRow("a key on the way") << QByteArray("Software\\Tessalo") << p::ERROR_SUCCESS;
    // Without its last letter the path ends in "WindowsApiContrac". Names on the path must match
    // whole, so the beginning of an existing one finds nothing.
    QTest::newRow("prefix of a name") << below("").chopped(1) << p::ERROR_FILE_NOT_FOUND;
    // An empty path names the key it is opened from, here the root.
    QTest::newRow("the root again") << QByteArray("") << p::ERROR_SUCCESS;
}

void tst_WindowsApi::missingAndMalformedKeys()
{
    QFETCH(QByteArray, path);
    QFETCH(p::LONG, opened);
    Key key(p::HKEY_CURRENT_USER, path, p::KEY_READ);
    // kRefused is this test's own mark and not a code to compare with, so any error will do for
    // it.
    if (opened == kRefused)
        QVERIFY(key.opened != p::ERROR_SUCCESS);
    else
        QCOMPARE(key.opened, opened);
    // The handle must be null exactly when the open was expected to fail.
    QCOMPARE(key.handle == nullptr, opened != p::ERROR_SUCCESS);
}

void tst_WindowsApi::missingKeysAndValues()
{
    // A failed open leaves no handle behind, whatever the variable held.
    p::HKEY key = reinterpret_cast<p::HKEY>(1);
    QCOMPARE(p::RegOpenKeyExA(p::HKEY_CURRENT_USER, below("\\無い").constData(), 0, p::KEY_READ, &key),
        p::ERROR_FILE_NOT_FOUND);
    // The variable held 1 before the call, so the null must have been written by the failed open.
    QCOMPARE(key, p::HKEY(nullptr));
    QCOMPARE(
        p::RegOpenKeyExA(p::HKEY_CURRENT_USER, m_key.constData(), 0, p::KEY_READ, &key), p::ERROR_SUCCESS);
    p::DWORD size = 0;
    QCOMPARE(p::RegQueryValueExA(key, "無い", nullptr, nullptr, nullptr, &size), p::ERROR_FILE_NOT_FOUND);
    p::RegCloseKey(key);
}

void tst_WindowsApi::subkeyOfAnOpenKey()
{
    Key tessalo(p::HKEY_CURRENT_USER, "Software\\Tessalo", p::KEY_READ);
    QCOMPARE(tessalo.opened, p::ERROR_SUCCESS);
    // The path is relative to the handle just opened. Rights do not pass down: the parent is open
    // for reading only, yet its subkey is opened to set values.
    Key sandbox(tessalo.handle, kSandboxName, p::KEY_SET_VALUE);
    QCOMPARE(sandbox.opened, p::ERROR_SUCCESS);
    QCOMPARE(setString(sandbox.handle, "TileWallpaper", "1"), p::ERROR_SUCCESS);
    // Read back by the full path from the root, which shows that both routes lead to the same key.
    Key check(p::HKEY_CURRENT_USER, m_key, p::KEY_READ);
    QCOMPARE(query(check.handle, "TileWallpaper").data, QByteArray("1", 2));
}

void tst_WindowsApi::closedHandlesAreRefused()
{
    p::HKEY key = nullptr;
    QCOMPARE(p::RegOpenKeyExA(p::HKEY_CURRENT_USER, m_key.constData(), 0, p::KEY_ALL_ACCESS, &key),
        p::ERROR_SUCCESS);
    QCOMPARE(p::RegCloseKey(key), p::ERROR_SUCCESS);
    // RegCloseKey gets the handle by value, so the variable still holds the closed one, and the
    // calls below all use it. Opening another key in between could bring the same handle value
    // back into use and make it valid again.
    QCOMPARE(p::RegCloseKey(key), p::ERROR_INVALID_HANDLE);
    QCOMPARE(setString(key, "TileWallpaper", "1"), p::ERROR_INVALID_HANDLE);
    QCOMPARE(p::RegQueryValueExA(key, "TileWallpaper", nullptr, nullptr, nullptr, nullptr),
        p::ERROR_INVALID_HANDLE);
    p::HKEY sub = nullptr;
    QCOMPARE(p::RegOpenKeyExA(key, "x", 0, p::KEY_READ, &sub), p::ERROR_INVALID_HANDLE);
    QCOMPARE(p::RegCloseKey(nullptr), p::ERROR_INVALID_HANDLE);
    // The roots are never closed for good.
    QCOMPARE(p::RegCloseKey(p::HKEY_CURRENT_USER), p::ERROR_SUCCESS);
    // Opening a key below the root after the root was closed shows that it still works.
    Key again(p::HKEY_CURRENT_USER, m_key, p::KEY_READ);
    QCOMPARE(again.opened, p::ERROR_SUCCESS);
}

void tst_WindowsApi::badArgumentsAreRefused()
{
    // There is nowhere to put the handle. Here and in the other refusals below, any error is
    // accepted.
    QVERIFY(p::RegOpenKeyExA(p::HKEY_CURRENT_USER, m_key.constData(), 0, p::KEY_READ, nullptr)
        != p::ERROR_SUCCESS);
    Key key(p::HKEY_CURRENT_USER, m_key, p::KEY_ALL_ACCESS);
    // Gives the calls below a value to work on, so that their refusal cannot come from a missing
    // one.
    QCOMPARE(setString(key.handle, "Text", "abc"), p::ERROR_SUCCESS);
    char buffer[8];
    p::DWORD reserved = 0;
    // The reserved argument has to be null; even a pointer to a zero is refused.
    QVERIFY(
        p::RegQueryValueExA(key.handle, "Text", &reserved, nullptr, nullptr, nullptr) != p::ERROR_SUCCESS);
    // With a buffer but no size, the call cannot know how much it may write.
    QVERIFY(
        p::RegQueryValueExA(key.handle, "Text", nullptr, nullptr, reinterpret_cast<p::BYTE*>(buffer), nullptr)
        != p::ERROR_SUCCESS);
    QVERIFY(p::RegSetValueExA(key.handle, "Text", 0, p::REG_SZ, nullptr, 4) != p::ERROR_SUCCESS);
    QVERIFY(p::RegSetValueExA(
                key.handle, "Huge", 0, p::REG_SZ, reinterpret_cast<const p::BYTE*>(buffer), 0x7FFFFFFF)
        != p::ERROR_SUCCESS);
    // The refused set on "Text" must not have changed or emptied the value.
    QCOMPARE(query(key.handle, "Text").data, QByteArray("abc", 4));
}

void tst_WindowsApi::valueNamesUpTo16383Characters()
{
    Key key(p::HKEY_CURRENT_USER, m_key, p::KEY_ALL_ACCESS);
    // The limit leaves out the NUL: 16383 characters are accepted and 16384 are not.
    const QByteArray longest(16383, 'n');
    QCOMPARE(setString(key.handle, longest.constData(), "a"), p::ERROR_SUCCESS);
    QCOMPARE(query(key.handle, longest.constData()).data, QByteArray("a", 2));
    const QByteArray tooLong(16384, 'n');
    QVERIFY(setString(key.handle, tooLong.constData(), "a") != p::ERROR_SUCCESS);
    // Cut to the limit, this name would equal the longest one, which exists. Not finding it shows
    // that the name is not shortened to fit.
    QCOMPARE(query(key.handle, tooLong.constData()).result, p::ERROR_FILE_NOT_FOUND);
}

void tst_WindowsApi::valuesPersistAcrossRuns()
{
    // Two runs of a program: one writes, a later one reads.
    const QString self = QCoreApplication::applicationFilePath();
    QProcess writer;
    // The text goes out on the command line and comes back on standard output, so this process
    // never touches the value itself. Its Japanese part has to survive the conversions to and from
    // UTF-8.
    writer.start(self, { QStringLiteral("--child-write"), QStringLiteral("persisted 壁紙") });
    // The writer must have ended before the reader starts; otherwise the reader could look before
    // the value is there, and it would not be a later run.
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitCode(), 0);
    QProcess reader;
    reader.start(self, { QStringLiteral("--child-read") });
    QVERIFY(reader.waitForFinished(60000));
    QCOMPARE(reader.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()), QStringLiteral("persisted 壁紙"));
}

void tst_WindowsApi::writersInSeveralProcessesAllLand()
{
    // Three programs each write their own values at the same moment: every
    // write succeeds and none is lost to another's.
    const QString self = QCoreApplication::applicationFilePath();
    // A QProcess can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < 3; ++i) {
        writers.push_back(std::make_unique<QProcess>());
        // Starting does not wait for the child to finish, which lets the three overlap. Waiting
        // inside this loop would run them one after another and test nothing about sharing.
        writers.back()->start(self, { QStringLiteral("--child-many"), QString::number(i) });
    }
    for (const auto& writer : writers) {
        QVERIFY(writer->waitForFinished(120000));
        // On failure the message is the child's standard error, which names the value that could
        // not be set and the result.
        QVERIFY2(writer->exitCode() == 0, writer->readAllStandardError().constData());
    }
    Key key(p::HKEY_CURRENT_USER, m_key, p::KEY_QUERY_VALUE);
    // Each value holds its own name, so a lost write and a mixed-up one both show. The counts, 3
    // writers with 40 values each from W0_0 to W2_39, have to match those in child().
    for (int i = 0; i < 3; ++i) {
        for (int n = 0; n < 40; ++n) {
            const QByteArray name = "W" + QByteArray::number(i) + "_" + QByteArray::number(n);
            QCOMPARE(query(key.handle, name.constData()).data, name + '\0');
        }
    }
}

void tst_WindowsApi::windowsDirectoryBufferRules()
{
    // No buffer: the size needed, NUL included.
    const p::UINT needed = p::GetWindowsDirectoryA(nullptr, 0);
    // A size of 1 would be the NUL of an empty path. Passing this also keeps the room of one byte
    // less, used below, above zero.
    QVERIFY(needed > 1);

    // One byte short, and a small one: nothing copied, the size needed.
    for (const p::UINT room : { needed - 1, p::UINT(4) }) {
        QByteArray small(static_cast<qsizetype>(room), 'x');
        // The result is the size with the NUL, as when no buffer is given, so a caller can
        // allocate that much and ask again.
        QCOMPARE(p::GetWindowsDirectoryA(small.data(), room), needed);
        QCOMPARE(small, QByteArray(static_cast<qsizetype>(room), 'x'));
    }

    // Just enough: the folder with its NUL, and its length.
    QByteArray exact(static_cast<qsizetype>(needed), 'x');
    // On success the result leaves out the NUL: a folder of 10 bytes needs 11 and returns 10. A
    // caller can therefore tell the outcomes apart, as a result below the room given means the
    // path was copied.
    QCOMPARE(p::GetWindowsDirectoryA(exact.data(), needed), needed - 1);
    // The first NUL is the buffer's last byte, so the path fills all the room before it.
    QCOMPARE(exact.indexOf('\0'), qsizetype(needed - 1));
    const QString folder = QString::fromUtf8(exact.constData());
    QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    QVERIFY2(QFileInfo(folder).isAbsolute(), qPrintable(folder));
}

void tst_WindowsApi::wallpaperRequestsThatCannotBeShownAreRefused_data()
{
    QTest::addColumn<p::UINT>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("noPath");
    const p::UINT set = p::SPI_SETDESKWALLPAPER;
    QTest::newRow("another action") << p::UINT(0x73) /* SPI_GETDESKWALLPAPER */ << "tile.bmp" << false;
    // The path is empty in this row and the next; noPath makes the difference between a null
    // pointer and an empty string.
    QTest::newRow("no path") << set << "" << true;
    QTest::newRow("empty path") << set << "" << false;
    QTest::newRow("missing file") << set << "無い.bmp" << false;
    QTest::newRow("missing folder") << set << "無い/tile.bmp" << false;
    // This names the temporary folder itself, which exists but is no picture file.
    QTest::newRow("a folder") << set << "." << false;
}

void tst_WindowsApi::wallpaperRequestsThatCannotBeShownAreRefused()
{
    QFETCH(p::UINT, action);
    QFETCH(QString, path);
    QFETCH(bool, noPath);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A picture the desktop could show, for the request that asks something else.
    const QString tile = dir.filePath(QStringLiteral("tile.bmp"));
    QImage picture(2, 2, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 3));
    QVERIFY(picture.save(tile, "BMP"));
    // An empty path is kept empty: joined to the folder it would name the folder itself and repeat
    // the last row. The others become absolute paths in UTF-8.
    QByteArray bytes
        = path.isEmpty() ? QByteArray() : QFileInfo(dir.filePath(path)).absoluteFilePath().toUtf8();
    // BOOL 0 means failure. The flags ask for the change to be stored and announced, so it is the
    // full request that gets refused.
    QCOMPARE(p::SystemParametersInfoA(
                 action, 0, noPath ? nullptr : bytes.data(), p::SPIF_UPDATEINIFILE | p::SPIF_SENDCHANGE),
        p::BOOL(0));
}

// Child runs for valuesPersistAcrossRuns and writersInSeveralProcessesAllLand,
// in the sandbox their parent made.
static int child(const QStringList& arguments)
{
    // The child only opens this key, which its parent's sandbox keeps in place until the child has
    // ended. Its exit codes tell the parent what failed: 2 for opening the key, 3 for setting or
    // reading a value, 4 for opening standard output.
    const QByteArray path = below("");
    if (arguments.value(1) == QLatin1String("--child-many")) {
        p::HKEY key = nullptr;
        if (p::RegOpenKeyExA(p::HKEY_CURRENT_USER, path.constData(), 0, p::KEY_SET_VALUE, &key)
            != p::ERROR_SUCCESS)
            return 2;
        for (int n = 0; n < 40; ++n) {
            const QByteArray name = "W" + arguments.value(2).toLatin1() + "_" + QByteArray::number(n);
            // The name serves as the data too, which lets the parent check each value without a
            // list of expected texts.
            const p::LONG result = setString(key, name.constData(), name);
            if (result != p::ERROR_SUCCESS) {
                std::fprintf(stderr, "%s: %d\n", name.constData(), static_cast<int>(result));
                return 3;
            }
        }
        p::RegCloseKey(key);
        return 0;
    }
    if (arguments.value(1) == QLatin1String("--child-write")) {
        p::HKEY key = nullptr;
        if (p::RegOpenKeyExA(p::HKEY_CURRENT_USER, path.constData(), 0, p::KEY_SET_VALUE, &key)
            != p::ERROR_SUCCESS)
            return 2;
        const p::LONG result = setString(key, "Persisted", arguments.value(2).toUtf8());
        p::RegCloseKey(key);
        return result == p::ERROR_SUCCESS ? 0 : 3;
    }
    // Whatever else begins with --child- ends up here, --child-read among it.
    p::HKEY key = nullptr;
    if (p::RegOpenKeyExA(p::HKEY_CURRENT_USER, path.constData(), 0, p::KEY_QUERY_VALUE, &key)
        != p::ERROR_SUCCESS)
        return 2;
    const Read read = query(key, "Persisted");
    p::RegCloseKey(key);
    if (read.result != p::ERROR_SUCCESS)
        return 3;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 4;
    // The data read back ends with its NUL; that byte is dropped so that the output equals the
    // text first given.
    out.write(read.data.left(read.data.size() - 1));
    return 0;
}

int main(int argc, char** argv)
{
    // Needed in child runs as well, for the argument list. No case makes a widget, so the core
    // application is enough.
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // This has to come before the tests: a child that ran them would start children of its own.
    // With no argument, value(1) is an empty string and the tests run.
    if (arguments.value(1).startsWith(QLatin1String("--child-")))
        return child(arguments);
    tst_WindowsApi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowsapi.moc"
