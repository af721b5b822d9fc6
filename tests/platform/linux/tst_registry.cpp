// SPDX-License-Identifier: GPL-3.0-or-later
// Our registry over the Linux desktop, where it goes beyond what a caller of
// the Windows functions sees on either system (tst_windowsapi): the types it
// keeps, the read-only machine hive and where it comes from, the user's hive
// as a file on disk (damaged, of other forms, too large, unsaveable, linked),
// texts that are no UTF-8, and the folder that stands for Windows'.
#include "platform/RegistryFailure.h"
#include "platform/WindowsApi.h"
#include "support/RegistryValues.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>

using namespace platform;
using namespace testregistry;

namespace {

// The key in this literal has a single backslash between its parts. The JSON texts below write it
// with four, because JSON escapes a backslash as well: four in the source are two in the file and
// one in the parsed key.
const char* const kDesktop = "Control Panel\\Desktop";

} // namespace

// Tests the registry functions against real files, with a temporary folder of its own for each
// test and each data row. The registry finds its files through environment variables, so a test
// sets the scene by planting a hive or changing a variable. It then goes through the Windows-named
// functions and checks both what they return and what lies on disk. Opening, querying and writing
// are checked apart, since a key may open while its value is missing or its save fails.
class tst_Registry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void onlyTextsAndNumbersAreKept();
    // Qt Test takes a slot whose name ends in _data as the table for the slot named before the
    // suffix, so the two names must change together.
    void machineHiveIsReadOnly_data();
    void machineHiveIsReadOnly();
    void machineHiveFromFile_data();
    void machineHiveFromFile();
    void systemInformationProgramOnPath();
    void malformedKeyPathsAreMissingKeys_data();
    void malformedKeyPathsAreMissingKeys();
    void savedHiveIsOneFile();
    void unreadableHiveIsSetAside_data();
    void unreadableHiveIsSetAside();
    void entriesOfOtherFormsAreKept();
    void hiveOverTheReadLimitIsRefused();
    void failedSaveChangesNothing();
    void textThatIsNotUtf8KeepsItsBytes();
    void linkedHiveReplacesTheLinksTarget();
    void windowsDirectory();

private:
    // Owns the folder for one run. Destroying it deletes the folder with everything a test put
    // there.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test and again before each data row, so no row sees the hive
// another one saved.
void tst_Registry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The folder is only named here, not made. Tests that plant a hive call mkpath first; in the
    // others the first save has to create it.
    qputenv("TESSALO_REGISTRY_DIR", QFile::encodeName(m_dir->filePath(QStringLiteral("registry"))));
    // A value inherited from the shell would put some other machine hive in front of the tests
    // that do not set one themselves.
    qunsetenv("TESSALO_MACHINE_REGISTRY");
}

// Runs after a failed test too, so the variables never carry over. They are unset before the
// folder they may name is deleted.
void tst_Registry::cleanup()
{
    qunsetenv("TESSALO_REGISTRY_DIR");
    qunsetenv("TESSALO_MACHINE_REGISTRY");
    m_dir.reset();
}

void tst_Registry::onlyTextsAndNumbersAreKept()
{
    // A DWORD is four bytes; other types are not kept. (Windows keeps both as
    // they are given; no caller writes either.)
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_ALL_ACCESS);
    QCOMPARE(key.opened, ERROR_SUCCESS);
    const DWORD number = 0xCAFE0042;
    // Type and pointer are in order, with four readable bytes behind it; only the stated size of 2
    // can be the cause of the refusal.
    QVERIFY(RegSetValueExA(key.handle, "Short", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 2)
        != ERROR_SUCCESS);
    // The other way round: four bytes are given, and the type alone is what is refused.
    QVERIFY(RegSetValueExA(key.handle, "Binary", 0, 3, reinterpret_cast<const BYTE*>(&number), 4)
        != ERROR_SUCCESS);
    // A refused write must leave no value behind under its name, not even a partial one.
    QCOMPARE(query(key.handle, "Short").result, ERROR_FILE_NOT_FOUND);
    QCOMPARE(query(key.handle, "Binary").result, ERROR_FILE_NOT_FOUND);
}

void tst_Registry::machineHiveIsReadOnly_data()
{
    QTest::addColumn<DWORD>("access");
    QTest::newRow("set value") << KEY_SET_VALUE;
    QTest::newRow("create sub key") << KEY_CREATE_SUB_KEY;
    QTest::newRow("create link") << KEY_CREATE_LINK;
    QTest::newRow("write") << KEY_WRITE;
    QTest::newRow("all access") << KEY_ALL_ACCESS;
    // One writing right is enough to deny the whole request; it is not cut down to its reading
    // part. The brackets are needed because << binds tighter than |.
    QTest::newRow("read and set") << (KEY_READ | KEY_SET_VALUE);
    // The cast matters in these rows: the column holds DWORD, and Qt Test does not accept a plain
    // int literal for it.
    QTest::newRow("generic write") << DWORD(0x40000000);
    QTest::newRow("generic all") << DWORD(0x10000000);
    QTest::newRow("delete") << DWORD(0x10000);
}

void tst_Registry::machineHiveIsReadOnly()
{
    QFETCH(DWORD, access);
    Key key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", access);
    QCOMPARE(key.opened, ERROR_ACCESS_DENIED);
    // A refused open must also leave the handle null, so a caller that overlooks the result holds
    // no usable key.
    QCOMPARE(key.handle, nullptr);
    // The root itself takes no values either.
    QCOMPARE(setString(HKEY_LOCAL_MACHINE, "Anything", "x"), ERROR_ACCESS_DENIED);
    // The same key opens for reading, which shows that the refusals above come from the access
    // asked for and not from a missing key.
    Key reader(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", KEY_READ);
    QCOMPARE(reader.opened, ERROR_SUCCESS);
}

void tst_Registry::machineHiveFromFile_data()
{
    // "opened" and "queried" are the results of the two steps. Where a step fails, the columns
    // after it only fill the row and are not compared.
    QTest::addColumn<QByteArray>("hive");
    QTest::addColumn<LONG>("opened");
    QTest::addColumn<LONG>("queried");
    QTest::addColumn<DWORD>("type");
    QTest::addColumn<QByteArray>("data");
    const QByteArray msinfo = "SOFTWARE\\\\Microsoft\\\\Shared Tools\\\\MSINFO";
    // The 18 bytes are the 17 characters of the path and the closing NUL, which belongs to the
    // data of a text value.
    QTest::newRow("PATH present") << QByteArray("{\"" + msinfo + "\": {\"PATH\": \"/usr/bin/hardinfo\"}}")
                                  << ERROR_SUCCESS << ERROR_SUCCESS << REG_SZ
                                  << QByteArray("/usr/bin/hardinfo", 18);
    QTest::newRow("only the MSINFO key") << QByteArray("{\"" + msinfo + "\": {}}") << ERROR_SUCCESS
                                         << ERROR_FILE_NOT_FOUND << DWORD(0) << QByteArray();
    QTest::newRow("neither") << QByteArray("{}") << ERROR_FILE_NOT_FOUND << ERROR_FILE_NOT_FOUND << DWORD(0)
                             << QByteArray();
    // A JSON number is read as a DWORD, lowest byte first: 258 is 0x00000102, so the bytes are 02
    // 01 00 00.
    QTest::newRow("a DWORD") << QByteArray("{\"" + msinfo + "\": {\"PATH\": 258}}") << ERROR_SUCCESS
                             << ERROR_SUCCESS << REG_DWORD << QByteArray("\x02\x01\x00\x00", 4);
    // The text ends inside the key's name. Such a file counts as having no keys; opening reports a
    // missing key and no error of its own.
    QTest::newRow("damaged file") << QByteArray("{\"" + msinfo) << ERROR_FILE_NOT_FOUND
                                  << ERROR_FILE_NOT_FOUND << DWORD(0) << QByteArray();
}

void tst_Registry::machineHiveFromFile()
{
    QFETCH(QByteArray, hive);
    QFETCH(LONG, opened);
    QFETCH(LONG, queried);
    QFETCH(DWORD, type);
    QFETCH(QByteArray, data);
    const QString file = m_dir->filePath(QStringLiteral("machine.json"));
    QVERIFY(testfiles::writeFile(file, hive));
    // Must be set before the key is opened, since the open already depends on the file's content.
    qputenv("TESSALO_MACHINE_REGISTRY", QFile::encodeName(file));

    Key key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", KEY_READ);
    QCOMPARE(key.opened, opened);
    if (opened != ERROR_SUCCESS)
        return;
    const Read read = query(key.handle, "PATH");
    QCOMPARE(read.result, queried);
    if (queried == ERROR_SUCCESS) {
        QCOMPARE(read.type, type);
        QCOMPARE(read.data, data);
    }
}

void tst_Registry::systemInformationProgramOnPath()
{
    // A folder on PATH with a program of one of the known names.
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString program = bin + QStringLiteral("/hardinfo");
    QVERIFY(testfiles::writeFile(program, "#!/bin/sh\n"));
    // The execute bit makes this a program and not just a file. Reading and writing are named as
    // well because setPermissions replaces the whole set.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    // PATH is this one folder, so a program installed on the machine running the test cannot be
    // found instead.
    qputenv("PATH", QFile::encodeName(bin));
    Key msinfo(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", KEY_QUERY_VALUE);
    // An open that failed yields an empty Read here and is reported further down, after PATH is
    // restored.
    const Read read = msinfo.opened == ERROR_SUCCESS ? query(msinfo.handle, "PATH") : Read {};
    Key location(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", KEY_QUERY_VALUE);
    const Read none = query(location.handle, "MSINFO");

    // This folder is never made. The key that opened a moment ago must now be missing, so the
    // answer has to follow PATH as it is, not a result remembered from the first search.
    qputenv("PATH", QFile::encodeName(m_dir->filePath(QStringLiteral("empty"))));
    Key missing(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", KEY_QUERY_VALUE);
    // Restored before the first check: a failing QCOMPARE returns at once and would leave the
    // changed PATH to the tests that follow.
    qputenv("PATH", oldPath);

    QCOMPARE(msinfo.opened, ERROR_SUCCESS);
    QCOMPARE(read.result, ERROR_SUCCESS);
    QCOMPARE(read.type, REG_SZ);
    QCOMPARE(read.data, QFile::encodeName(program) + '\0');
    QCOMPARE(location.opened, ERROR_SUCCESS);
    QCOMPARE(none.result, ERROR_FILE_NOT_FOUND);
    QCOMPARE(missing.opened, ERROR_FILE_NOT_FOUND);
}

void tst_Registry::malformedKeyPathsAreMissingKeys_data()
{
    // Windows says ERROR_BAD_PATHNAME for the first and opens
    // Control Panel\Desktop for the second; no caller builds such a path.
    QTest::addColumn<QByteArray>("path");
    QTest::newRow("leading backslash") << QByteArray("\\Control Panel");
    // The path holds two backslashes in a row, which is a part with an empty name between them.
    QTest::newRow("empty part") << QByteArray("Control Panel\\\\Desktop");
}

void tst_Registry::malformedKeyPathsAreMissingKeys()
{
    QFETCH(QByteArray, path);
    Key key(HKEY_CURRENT_USER, path.constData(), KEY_READ);
    QCOMPARE(key.opened, ERROR_FILE_NOT_FOUND);
    QCOMPARE(key.handle, nullptr);
}

void tst_Registry::savedHiveIsOneFile()
{
    {
        Key key(HKEY_CURRENT_USER, kDesktop, KEY_SET_VALUE);
        QCOMPARE(setString(key.handle, "Persisted", "persisted 壁紙"), ERROR_SUCCESS);
    }
    // One small file in the registry folder, and no temporary left behind.
    const QStringList files
        = QDir(m_dir->filePath(QStringLiteral("registry"))).entryList(QDir::Files | QDir::Hidden);
    // The filter includes hidden files, so a leftover whose name begins with a dot would fail this
    // too.
    QCOMPARE(files, QStringList { QStringLiteral("registry.json") });
}

void tst_Registry::unreadableHiveIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut short") << QByteArray("{\"Control Panel\\\\Desktop\": {\"TileWallpaper\": ");
    // The length is given because the bytes include NULs, at the first of which a plain C string
    // would end.
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
    // At 200,000 bytes this is far below the 4 MiB read limit, so it is the depth that is tested:
    // the parser must give up with an error and not run out of stack.
    QTest::newRow("nested 100,000 deep") << QByteArray(100000, '[') + QByteArray(100000, ']');
    // Valid JSON, but a hive has to be an object at the top, so correct syntax alone does not make
    // it readable.
    QTest::newRow("not an object") << QByteArray("[\"Control Panel\\\\Desktop\"]");
}

void tst_Registry::unreadableHiveIsSetAside()
{
    QFETCH(QByteArray, content);
    const QString folder = m_dir->filePath(QStringLiteral("registry"));
    const QString file = folder + QStringLiteral("/registry.json");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(testfiles::writeFile(file, content));
    // Reading alone changes nothing.
    {
        Key key(HKEY_CURRENT_USER, kDesktop, KEY_QUERY_VALUE);
        QCOMPARE(query(key.handle, "TileWallpaper").result, ERROR_FILE_NOT_FOUND);
    }
    QCOMPARE(
        QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("registry.json") });

    Key key(HKEY_CURRENT_USER, kDesktop, KEY_ALL_ACCESS);
    // The first write is what sets the old file aside, and it must still succeed.
    QCOMPARE(setString(key.handle, "TileWallpaper", "1"), ERROR_SUCCESS);
    QCOMPARE(query(key.handle, "TileWallpaper").data, QByteArray("1", 2));
    // The file is kept beside the new one, byte for byte, and the user is told once.
    const QStringList aside
        = QDir(folder).entryList({ QStringLiteral("registry.json.broken-*") }, QDir::Files);
    // Checked before first() below, which must not be called on an empty list.
    QCOMPARE(aside.size(), 1);
    QFile kept(folder + QLatin1Char('/') + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
    const QString notice = takeSettingsFileNotice();
    QVERIFY2(notice.contains(file) && notice.contains(kept.fileName()), qPrintable(notice));
    // Taking the notice also clears it, so a second call returns nothing.
    QCOMPARE(takeSettingsFileNotice(), QString());
    // By now the file is a good one, so another write sets nothing aside and raises no notice. The
    // folder stays at two files: the hive and the one kept copy.
    QCOMPARE(setString(key.handle, "Wallpaper", "w"), ERROR_SUCCESS);
    QCOMPARE(takeSettingsFileNotice(), QString());
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

void tst_Registry::entriesOfOtherFormsAreKept()
{
    // Written by hand or by a later version: a null, a list, a flag, a number
    // no DWORD holds, and a key that is no object.
    const QString folder = m_dir->filePath(QStringLiteral("registry"));
    const QString file = folder + QStringLiteral("/registry.json");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray before
        = "{\"Control Panel\\\\Desktop\": {\"Wallpaper\": \"mine\", \"Pattern\": null, "
          "\"Colours\": [1, 2], \"Shown\": true, \"Offset\": -1.5, \"TileWallpaper\": null},"
          " \"Software\": {\"Vendor\": {\"type\": 3}}, \"Later\": 7}";
    QVERIFY(testfiles::writeFile(file, before));
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_ALL_ACCESS);
    QCOMPARE(query(key.handle, "Wallpaper").data, QByteArray("mine", 5));
    // A null is no text and no number, so to a caller the value does not exist, while "Wallpaper"
    // in the same key still reads normally.
    QCOMPARE(query(key.handle, "Pattern").result, ERROR_FILE_NOT_FOUND);
    // This value was null in the file: an entry of another form can be written over by name, and
    // only then is it lost.
    QCOMPARE(setString(key.handle, "TileWallpaper", "1"), ERROR_SUCCESS);

    // Only the value written changed; nothing was set aside.
    QCOMPARE(takeSettingsFileNotice(), QString());
    QCOMPARE(
        QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("registry.json") });
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The expected hive is the original with that one change. Comparing parsed objects leaves
    // spacing and the order of members out of it.
    QJsonObject expected = QJsonDocument::fromJson(before).object();
    QJsonObject desktop = expected.value(QStringLiteral("Control Panel\\Desktop")).toObject();
    desktop.insert(QStringLiteral("TileWallpaper"), QStringLiteral("1"));
    expected.insert(QStringLiteral("Control Panel\\Desktop"), desktop);
    QCOMPARE(QJsonDocument::fromJson(saved.readAll()).object(), expected);
}

void tst_Registry::hiveOverTheReadLimitIsRefused()
{
    // Not ours to read, so not ours to replace: refused, with the limit that refused it.
    const QString folder = m_dir->filePath(QStringLiteral("registry"));
    const QString file = folder + QStringLiteral("/registry.json");
    QVERIFY(QDir().mkpath(folder));
    {
        QFile large(file);
        QVERIFY(large.open(QIODevice::WriteOnly));
        // 4,194,305 bytes, a single byte over the limit. Growing the file by resize spares the
        // test from writing them.
        QVERIFY(large.resize(4 * 1024 * 1024 + 1));
    }
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_SET_VALUE);
    const LONG result = setString(key.handle, "TileWallpaper", "1");
    QVERIFY(result != ERROR_SUCCESS);
    QCOMPARE(describeRegistryFailure(result).reason,
        QStringLiteral("「%1」は大きすぎて読み込めません（読み込めるのは 4 MiB までです）。").arg(file));
    // Neither cut short nor replaced, and with nothing set aside there is no notice to take
    // either.
    QCOMPARE(QFileInfo(file).size(), 4 * 1024 * 1024 + 1);
    QCOMPARE(
        QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("registry.json") });
    QCOMPARE(takeSettingsFileNotice(), QString());
}

void tst_Registry::failedSaveChangesNothing()
{
    // The hive's folder cannot be made: a file stands where it would go.
    const QString blocker = m_dir->filePath(QStringLiteral("blocker"));
    QVERIFY(testfiles::writeFile(blocker, "not a folder"));
    // A path that leads through a plain file cannot be created even by root, whereas a folder
    // without write permission would not stop root.
    qputenv("TESSALO_REGISTRY_DIR", QFile::encodeName(blocker + QStringLiteral("/registry")));
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_ALL_ACCESS);
    // With no hive on disk the key still opens; the trouble shows only when a value has to be
    // saved.
    QCOMPARE(key.opened, ERROR_SUCCESS);
    QVERIFY(setString(key.handle, "TileWallpaper", "1") != ERROR_SUCCESS);
    // The value that could not be saved must not be served from memory, or the program would act
    // on a setting that is gone at the next start.
    QCOMPARE(query(key.handle, "TileWallpaper").result, ERROR_FILE_NOT_FOUND);
}

void tst_Registry::textThatIsNotUtf8KeepsItsBytes()
{
    // (Windows, which keeps texts as UTF-16, reads such bytes as U+FFFD;
    // every caller writes UTF-8.)
    // Each value is read back from the file, so the bytes must survive it.
    const QByteArray bytes("Shift-JIS \x95\xc7\x8e\x86");
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_ALL_ACCESS);
    QCOMPARE(setString(key.handle, "Legacy", bytes), ERROR_SUCCESS);
    // The byte 0x95 cannot begin a character in UTF-8. An ordinary conversion to QString would
    // turn it into U+FFFD, and this comparison would fail.
    QCOMPARE(query(key.handle, "Legacy").data, bytes + '\0');
}

void tst_Registry::linkedHiveReplacesTheLinksTarget()
{
    // Settings kept elsewhere (a dotfile manager's folder), linked into place.
    const QString folder = m_dir->filePath(QStringLiteral("registry"));
    const QString kept = m_dir->filePath(QStringLiteral("dotfiles/registry.json"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(QDir().mkpath(QFileInfo(kept).path()));
    QVERIFY(testfiles::writeFile(kept, "{\"Control Panel\\\\Desktop\": {\"Wallpaper\": \"old\"}}"));
    // A relative link is resolved from the folder it lies in, so this one leads from registry/ up
    // and into dotfiles/.
    QVERIFY(
        QFile::link(QStringLiteral("../dotfiles/registry.json"), folder + QStringLiteral("/registry.json")));
    {
        Key key(HKEY_CURRENT_USER, kDesktop, KEY_SET_VALUE);
        QCOMPARE(setString(key.handle, "TileWallpaper", "1"), ERROR_SUCCESS);
    }
    // Renaming a new file onto the link's own name would leave a plain file here, with no target,
    // and the settings kept elsewhere would no longer be updated.
    QCOMPARE(QFileInfo(folder + QStringLiteral("/registry.json")).symLinkTarget(),
        QFileInfo(kept).absoluteFilePath());
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_QUERY_VALUE);
    QCOMPARE(query(key.handle, "TileWallpaper").data, QByteArray("1", 2));
    // The value that stood in the linked file before must survive the save, so it was read through
    // the link first.
    QCOMPARE(query(key.handle, "Wallpaper").data, QByteArray("old", 4));
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read by its real path, to show that the new value arrived in the target itself.
    QVERIFY(file.readAll().contains("TileWallpaper"));
}

void tst_Registry::windowsDirectory()
{
    // A data folder longer than the 50 characters the program first offers.
    const QString data = m_dir->filePath(QStringLiteral("a-data-folder-whose-name-is-long-enough/share"));
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    const QByteArray expected = QFile::encodeName(data + QStringLiteral("/Tessalo"));
    // Guards the test's own premise: with its closing NUL the path must not fit into the 50 bytes
    // offered first.
    QVERIFY(expected.size() >= 50);

    char small[50];
    std::memset(small, 'x', sizeof small);
    const UINT needed = GetWindowsDirectoryA(small, sizeof small);
    // The two calls count differently. A buffer that is too small gets the size needed, with the
    // NUL; one that is large enough gets the length without it. For a path of 60 characters that
    // is 61, then 60.
    QCOMPARE(needed, UINT(expected.size() + 1));
    // Nothing may be written into a buffer that is too small, not even the beginning of the path.
    QCOMPARE(QByteArray(small, 50), QByteArray(50, 'x'));

    QByteArray big(needed, 'x');
    // Exactly the size asked for, so a wrong count by one would show here.
    const UINT length = GetWindowsDirectoryA(big.data(), needed);
    qputenv("XDG_DATA_HOME", oldData);
    QCOMPARE(length, UINT(expected.size()));
    QCOMPARE(big, expected + '\0');
    // The test never makes this folder; the call has to create it, along with the missing folders
    // above it.
    QVERIFY(QFileInfo(QFile::decodeName(expected)).isDir());
}

// The result of qExec becomes the exit code, which is zero only when no test failed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    tst_Registry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
