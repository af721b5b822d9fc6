// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows API layer on the real system, where it meets what other
// programs see (what either system shows its callers is tst_windowsapi's):
// UTF-8 names and texts stored as the registry's UTF-16 and read back from
// it, REG_DWORD untouched, and the per-user folder that stands for the
// Windows directory.
#include "platform/WindowsApi.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <array>
#include <cstring>
#include <string>

namespace p = platform;

namespace {

// Checks the p:: registry functions, which speak UTF-8, against the system's own W functions,
// called with a leading ::, which speak UTF-16. A text written through one side is read through
// the other, so an error made alike in both directions of the layer can't cancel out. The registry
// tests share one key of the user who runs them, deleted and made anew before each test; both
// spellings below must name the same path.
const wchar_t* const kTestKey = L"Software\\Tessalo\\Test";
const char* const kTestKeyUtf8 = "Software\\Tessalo\\Test";

// A text's UTF-8 bytes as a C string (the A functions' form).
QByteArray utf8(const QString& text)
{
    // Callers keep the returned array in a variable, since constData() points into it.
    return text.toUtf8();
}

} // namespace

class tst_Win32Registry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void textsAreStoredAsUtf16();
    void textsAreReadAsUtf8();
    void dwordPassesUntouched();
    void windowsDirectoryIsThePerUserFolder();
};

// The delete clears what an interrupted run left; its result is ignored because the key is
// normally missing. If the key can't be created, Qt Test skips the test function.
void tst_Win32Registry::init()
{
    ::RegDeleteTreeW(p::HKEY_CURRENT_USER, kTestKey);
    HKEY key = nullptr;
    QCOMPARE(::RegCreateKeyExW(
                 p::HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, p::KEY_ALL_ACCESS, nullptr, &key, nullptr),
        p::ERROR_SUCCESS);
    ::RegCloseKey(key);
}

// Qt Test calls this after a failed test too.
void tst_Win32Registry::cleanup()
{
    ::RegDeleteTreeW(p::HKEY_CURRENT_USER, kTestKey);
}

void tst_Win32Registry::textsAreStoredAsUtf16()
{
    p::HKEY key = nullptr;
    QCOMPARE(
        p::RegOpenKeyExA(p::HKEY_CURRENT_USER, kTestKeyUtf8, 0, p::KEY_SET_VALUE, &key), p::ERROR_SUCCESS);
    const QByteArray name = utf8(QStringLiteral("壁紙"));
    const QByteArray text = utf8(QStringLiteral("C:\\ユーザー\\万華鏡.bmp"));
    // The size of a REG_SZ value includes its NUL, hence the + 1.
    QCOMPARE(p::RegSetValueExA(key, name.constData(), 0, p::REG_SZ,
                 reinterpret_cast<const p::BYTE*>(text.constData()), static_cast<p::DWORD>(text.size() + 1)),
        p::ERROR_SUCCESS);
    p::RegCloseKey(key);

    // What any other program reads: the text in UTF-16 with its NUL.
    std::array<wchar_t, 64> buffer {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    // RRF_RT_ANY accepts whatever type is stored, so a wrong one shows in the comparison of type
    // below.
    QCOMPARE(::RegGetValueW(p::HKEY_CURRENT_USER, kTestKey, L"壁紙", RRF_RT_ANY, &type, buffer.data(), &size),
        p::ERROR_SUCCESS);
    QCOMPARE(type, p::REG_SZ);
    QCOMPARE(QString::fromWCharArray(buffer.data()), QStringLiteral("C:\\ユーザー\\万華鏡.bmp"));
    // 15 UTF-16 units and the NUL make 32 bytes, whereas the UTF-8 text passed in had 30.
    QCOMPARE(size, DWORD((QStringLiteral("C:\\ユーザー\\万華鏡.bmp").size() + 1) * sizeof(wchar_t)));
}

void tst_Win32Registry::textsAreReadAsUtf8()
{
    const std::wstring text = L"情報\\msinfo32.exe";
    QCOMPARE(::RegSetKeyValueW(p::HKEY_CURRENT_USER, kTestKey, L"パス", p::REG_SZ, text.c_str(),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
        p::ERROR_SUCCESS);
    p::HKEY key = nullptr;
    QCOMPARE(p::RegOpenKeyExA(p::HKEY_CURRENT_USER, kTestKeyUtf8, 0, p::KEY_READ, &key), p::ERROR_SUCCESS);
    const QByteArray name = utf8(QStringLiteral("パス"));
    const QByteArray expected = utf8(QStringLiteral("情報\\msinfo32.exe"));
    // The size counts UTF-8 bytes and the NUL, also before the text is read;
    // a buffer one byte short gets nothing.
    p::DWORD size = 0;
    QCOMPARE(p::RegQueryValueExA(key, name.constData(), nullptr, nullptr, nullptr, &size), p::ERROR_SUCCESS);
    // 19 bytes and the NUL make 20, though the registry holds 32 bytes of UTF-16.
    QCOMPARE(size, p::DWORD(expected.size() + 1));
    // Room for the text but not its NUL; the filling of 'x' would reveal a partial write.
    QByteArray small(expected.size(), 'x');
    // Set again because the query above left 20 here, one more than this buffer holds.
    size = static_cast<p::DWORD>(small.size());
    QCOMPARE(p::RegQueryValueExA(
                 key, name.constData(), nullptr, nullptr, reinterpret_cast<p::BYTE*>(small.data()), &size),
        p::ERROR_MORE_DATA);
    // The refused call still reports the size needed.
    QCOMPARE(size, p::DWORD(expected.size() + 1));
    QCOMPARE(small, QByteArray(expected.size(), 'x'));

    std::array<char, 64> buffer {};
    size = sizeof buffer;
    p::DWORD type = 0;
    QCOMPARE(p::RegQueryValueExA(
                 key, name.constData(), nullptr, &type, reinterpret_cast<p::BYTE*>(buffer.data()), &size),
        p::ERROR_SUCCESS);
    p::RegCloseKey(key);
    QCOMPARE(type, p::REG_SZ);
    QCOMPARE(QByteArray(buffer.data()), expected);
    QCOMPARE(size, p::DWORD(expected.size() + 1));
}

void tst_Win32Registry::dwordPassesUntouched()
{
    p::HKEY key = nullptr;
    QCOMPARE(
        p::RegOpenKeyExA(p::HKEY_CURRENT_USER, kTestKeyUtf8, 0, p::KEY_SET_VALUE | p::KEY_QUERY_VALUE, &key),
        p::ERROR_SUCCESS);
    // Its bytes in memory are 05 00 00 01, so handling them as text would stop at the first zero.
    const p::DWORD number = 0x01000005;
    QCOMPARE(p::RegSetValueExA(key, "Number", 0, p::REG_DWORD, reinterpret_cast<const p::BYTE*>(&number), 4),
        p::ERROR_SUCCESS);
    p::DWORD read = 0;
    p::DWORD size = sizeof read;
    p::DWORD type = 0;
    QCOMPARE(p::RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<p::BYTE*>(&read), &size),
        p::ERROR_SUCCESS);
    p::RegCloseKey(key);
    QCOMPARE(type, p::REG_DWORD);
    QCOMPARE(size, p::DWORD(4));
    QCOMPARE(read, number);
    DWORD system = 0;
    DWORD systemSize = sizeof system;
    // RRF_RT_REG_DWORD makes the call fail for another type, so none is asked for.
    QCOMPARE(::RegGetValueW(
                 p::HKEY_CURRENT_USER, kTestKey, L"Number", RRF_RT_REG_DWORD, nullptr, &system, &systemSize),
        p::ERROR_SUCCESS);
    QCOMPARE(system, number);
}

void tst_Win32Registry::windowsDirectoryIsThePerUserFolder()
{
    std::array<char, 260> buffer {};
    const p::UINT length = p::GetWindowsDirectoryA(buffer.data(), static_cast<p::UINT>(buffer.size()));
    QVERIFY(length > 0);
    // The returned length leaves out the NUL, so it is exactly the text's.
    const QString folder = QString::fromUtf8(buffer.data(), length);
    const QString localAppData = qEnvironmentVariable("LOCALAPPDATA");
    QVERIFY(!localAppData.isEmpty());
    QCOMPARE(folder, QDir::toNativeSeparators(localAppData) + QStringLiteral("\\Tessalo"));
    // The folder must exist after the call, not merely be named.
    QVERIFY(QFileInfo(folder).isDir());
}

QTEST_GUILESS_MAIN(tst_Win32Registry)
#include "tst_win32registry.moc"
