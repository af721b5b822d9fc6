// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows API layer on the real system: UTF-8 names and texts stored as
// the registry's UTF-16, the A functions' buffer rules, REG_DWORD untouched,
// the access a key was opened with enforced, and the per-user folder that
// stands for the Windows directory.
#include "platform/WindowsApi.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <array>
#include <cstring>
#include <string>

namespace p = platform;

namespace {

const wchar_t* const kTestKey = L"Software\\Tessalo\\Test";
const char* const kTestKeyUtf8 = "Software\\Tessalo\\Test";

// A text's UTF-8 bytes as a C string (the A functions' form).
QByteArray utf8(const QString& text)
{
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
    void tooSmallABufferGetsNothing();
    void dwordPassesUntouched();
    void accessIsThatOfTheOpenedKey_data();
    void accessIsThatOfTheOpenedKey();
    void missingKeysAndValues();
    void windowsDirectoryIsThePerUserFolder();
};

void tst_Win32Registry::init()
{
    ::RegDeleteTreeW(p::HKEY_CURRENT_USER, kTestKey);
    HKEY key = nullptr;
    QCOMPARE(::RegCreateKeyExW(
                 p::HKEY_CURRENT_USER, kTestKey, 0, nullptr, 0, p::KEY_ALL_ACCESS, nullptr, &key, nullptr),
        p::ERROR_SUCCESS);
    ::RegCloseKey(key);
}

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
    QCOMPARE(p::RegSetValueExA(key, name.constData(), 0, p::REG_SZ,
                 reinterpret_cast<const p::BYTE*>(text.constData()), static_cast<p::DWORD>(text.size() + 1)),
        p::ERROR_SUCCESS);
    p::RegCloseKey(key);

    // What any other program reads: the text in UTF-16 with its NUL.
    std::array<wchar_t, 64> buffer {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    QCOMPARE(::RegGetValueW(p::HKEY_CURRENT_USER, kTestKey, L"壁紙", RRF_RT_ANY, &type, buffer.data(), &size),
        p::ERROR_SUCCESS);
    QCOMPARE(type, p::REG_SZ);
    QCOMPARE(QString::fromWCharArray(buffer.data()), QStringLiteral("C:\\ユーザー\\万華鏡.bmp"));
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
    std::array<char, 64> buffer {};
    p::DWORD size = sizeof buffer;
    p::DWORD type = 0;
    const QByteArray name = utf8(QStringLiteral("パス"));
    QCOMPARE(p::RegQueryValueExA(
                 key, name.constData(), nullptr, &type, reinterpret_cast<p::BYTE*>(buffer.data()), &size),
        p::ERROR_SUCCESS);
    p::RegCloseKey(key);
    QCOMPARE(type, p::REG_SZ);
    const QByteArray expected = utf8(QStringLiteral("情報\\msinfo32.exe"));
    QCOMPARE(QByteArray(buffer.data()), expected);
    // The size counts UTF-8 bytes and the NUL.
    QCOMPARE(size, p::DWORD(expected.size() + 1));
}

void tst_Win32Registry::tooSmallABufferGetsNothing()
{
    const std::wstring text = L"万華鏡";
    QCOMPARE(::RegSetKeyValueW(p::HKEY_CURRENT_USER, kTestKey, L"Text", p::REG_SZ, text.c_str(),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
        p::ERROR_SUCCESS);
    p::HKEY key = nullptr;
    QCOMPARE(
        p::RegOpenKeyExA(p::HKEY_CURRENT_USER, kTestKeyUtf8, 0, p::KEY_QUERY_VALUE, &key), p::ERROR_SUCCESS);
    // Three characters of three bytes each, and the NUL.
    p::DWORD size = 0;
    p::DWORD type = 0;
    QCOMPARE(p::RegQueryValueExA(key, "Text", nullptr, &type, nullptr, &size), p::ERROR_SUCCESS);
    QCOMPARE(size, p::DWORD(10));
    std::array<char, 9> small;
    small.fill('x');
    size = sizeof small;
    QCOMPARE(
        p::RegQueryValueExA(key, "Text", nullptr, &type, reinterpret_cast<p::BYTE*>(small.data()), &size),
        p::ERROR_MORE_DATA);
    QCOMPARE(size, p::DWORD(10));
    QCOMPARE(QByteArray(small.data(), small.size()), QByteArray(9, 'x'));
    p::RegCloseKey(key);
}

void tst_Win32Registry::dwordPassesUntouched()
{
    p::HKEY key = nullptr;
    QCOMPARE(
        p::RegOpenKeyExA(p::HKEY_CURRENT_USER, kTestKeyUtf8, 0, p::KEY_SET_VALUE | p::KEY_QUERY_VALUE, &key),
        p::ERROR_SUCCESS);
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
    QCOMPARE(::RegGetValueW(
                 p::HKEY_CURRENT_USER, kTestKey, L"Number", RRF_RT_REG_DWORD, nullptr, &system, &systemSize),
        p::ERROR_SUCCESS);
    QCOMPARE(system, number);
}

void tst_Win32Registry::accessIsThatOfTheOpenedKey_data()
{
    QTest::addColumn<p::DWORD>("access");
    QTest::addColumn<bool>("mayRead");
    QTest::addColumn<bool>("mayWrite");
    QTest::newRow("KEY_QUERY_VALUE") << p::KEY_QUERY_VALUE << true << false;
    QTest::newRow("KEY_SET_VALUE") << p::KEY_SET_VALUE << false << true;
    QTest::newRow("KEY_READ") << p::KEY_READ << true << false;
    // What the version window asks for the system-information key.
    QTest::newRow("0x2003F") << p::DWORD(0x2003F) << true << true;
}

void tst_Win32Registry::accessIsThatOfTheOpenedKey()
{
    QFETCH(p::DWORD, access);
    QFETCH(bool, mayRead);
    QFETCH(bool, mayWrite);
    QCOMPARE(
        ::RegSetKeyValueW(p::HKEY_CURRENT_USER, kTestKey, L"Value", p::REG_SZ, L"a", 4), p::ERROR_SUCCESS);
    p::HKEY key = nullptr;
    QCOMPARE(p::RegOpenKeyExA(p::HKEY_CURRENT_USER, kTestKeyUtf8, 0, access, &key), p::ERROR_SUCCESS);
    std::array<char, 16> buffer {};
    p::DWORD size = sizeof buffer;
    QCOMPARE(
        p::RegQueryValueExA(key, "Value", nullptr, nullptr, reinterpret_cast<p::BYTE*>(buffer.data()), &size),
        mayRead ? p::ERROR_SUCCESS : p::ERROR_ACCESS_DENIED);
    QCOMPARE(p::RegSetValueExA(key, "Value", 0, p::REG_SZ, reinterpret_cast<const p::BYTE*>("b"), 2),
        mayWrite ? p::ERROR_SUCCESS : p::ERROR_ACCESS_DENIED);
    p::RegCloseKey(key);
}

void tst_Win32Registry::missingKeysAndValues()
{
    p::HKEY key = reinterpret_cast<p::HKEY>(1);
    QCOMPARE(p::RegOpenKeyExA(p::HKEY_CURRENT_USER, "Software\\Tessalo\\Test\\無い", 0, p::KEY_READ, &key),
        p::ERROR_FILE_NOT_FOUND);
    QCOMPARE(key, p::HKEY(nullptr));
    QCOMPARE(p::RegOpenKeyExA(p::HKEY_CURRENT_USER, kTestKeyUtf8, 0, p::KEY_READ, &key), p::ERROR_SUCCESS);
    p::DWORD size = 0;
    QCOMPARE(p::RegQueryValueExA(key, "無い", nullptr, nullptr, nullptr, &size), p::ERROR_FILE_NOT_FOUND);
    p::RegCloseKey(key);
}

void tst_Win32Registry::windowsDirectoryIsThePerUserFolder()
{
    std::array<char, 260> buffer {};
    const p::UINT length = p::GetWindowsDirectoryA(buffer.data(), static_cast<p::UINT>(buffer.size()));
    QVERIFY(length > 0);
    const QString folder = QString::fromUtf8(buffer.data(), length);
    const QString localAppData = qEnvironmentVariable("LOCALAPPDATA");
    QVERIFY(!localAppData.isEmpty());
    QCOMPARE(folder, QDir::toNativeSeparators(localAppData) + QStringLiteral("\\Tessalo"));
    QVERIFY(QFileInfo(folder).isDir());

    // Too small a buffer gets nothing and the size needed, NUL included.
    std::array<char, 4> small { 'x', 'x', 'x', 'x' };
    QCOMPARE(p::GetWindowsDirectoryA(small.data(), static_cast<p::UINT>(small.size())), length + 1);
    QCOMPARE(QByteArray(small.data(), 4), QByteArray("xxxx"));
}

QTEST_GUILESS_MAIN(tst_Win32Registry)
#include "tst_win32registry.moc"
