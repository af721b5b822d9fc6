// SPDX-License-Identifier: GPL-3.0-or-later
// The registry of the Windows functions layer: values, types, access rights,
// the read-only machine hive and the user hive kept on disk.
#include "platform/RegistryFailure.h"
#include "platform/WindowsApi.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace platform;

namespace {

// RAII key handle for the tests.
struct Key {
    HKEY handle = nullptr;
    LONG opened = ERROR_INVALID_HANDLE;
    Key(HKEY root, const char* path, DWORD access) { opened = RegOpenKeyExA(root, path, 0, access, &handle); }
    ~Key()
    {
        if (handle)
            RegCloseKey(handle);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
};

LONG setString(HKEY key, const char* name, const QByteArray& text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.constData()),
        static_cast<DWORD>(text.size() + 1));
}

// The value's type and bytes, or the error.
struct Read {
    LONG result = 0;
    DWORD type = 0;
    QByteArray data;
};

Read query(HKEY key, const char* name)
{
    Read read;
    DWORD size = 0;
    read.result = RegQueryValueExA(key, name, nullptr, &read.type, nullptr, &size);
    if (read.result != ERROR_SUCCESS)
        return read;
    read.data.resize(size);
    read.result
        = RegQueryValueExA(key, name, nullptr, &read.type, reinterpret_cast<BYTE*>(read.data.data()), &size);
    return read;
}

const char* const kDesktop = "Control Panel\\Desktop";

} // namespace

class tst_Registry : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void stringValueRoundTrip();
    void dwordValueRoundTrip();
    void namesIgnoreCase();
    void smallBufferGetsSizeAndNothingElse();
    void accessRights_data();
    void accessRights();
    void machineHiveIsReadOnly_data();
    void machineHiveIsReadOnly();
    void machineHiveFromFile_data();
    void machineHiveFromFile();
    void systemInformationProgramOnPath();
    void missingAndMalformedKeys_data();
    void missingAndMalformedKeys();
    void subkeyOfAnOpenKey();
    void closedHandlesAreRefused();
    void badArgumentsAreRefused();
    void valuesPersistAcrossRuns();
    void unreadableHiveIsSetAside_data();
    void unreadableHiveIsSetAside();
    void entriesOfOtherFormsAreKept();
    void hiveOverTheReadLimitIsRefused();
    void failedSaveChangesNothing();
    void writersInSeveralProcessesAllLand();
    void textThatIsNotUtf8KeepsItsBytes();
    void linkedHiveReplacesTheLinksTarget();
    void windowsDirectory();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_Registry::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    qputenv("TESSALO_REGISTRY_DIR", QFile::encodeName(m_dir->filePath(QStringLiteral("registry"))));
    qunsetenv("TESSALO_MACHINE_REGISTRY");
}

void tst_Registry::cleanup()
{
    qunsetenv("TESSALO_REGISTRY_DIR");
    qunsetenv("TESSALO_MACHINE_REGISTRY");
    m_dir.reset();
}

void tst_Registry::stringValueRoundTrip()
{
    Key writer(HKEY_CURRENT_USER, kDesktop, KEY_SET_VALUE);
    QCOMPARE(writer.opened, ERROR_SUCCESS);
    QCOMPARE(setString(writer.handle, "TileWallpaper", "1"), ERROR_SUCCESS);
    QCOMPARE(setString(writer.handle, "Wallpaper", "/home/a/万華鏡.bmp"), ERROR_SUCCESS);

    Key reader(HKEY_CURRENT_USER, kDesktop, KEY_QUERY_VALUE);
    QCOMPARE(reader.opened, ERROR_SUCCESS);
    const Read tile = query(reader.handle, "TileWallpaper");
    QCOMPARE(tile.result, ERROR_SUCCESS);
    QCOMPARE(tile.type, REG_SZ);
    QCOMPARE(tile.data, QByteArray("1", 2)); // with its NUL
    QCOMPARE(query(reader.handle, "Wallpaper").data, QByteArray("/home/a/万華鏡.bmp") + '\0');

    // Setting again replaces; a text given without its NUL still reads back with one.
    QCOMPARE(RegSetValueExA(writer.handle, "TileWallpaper", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 1),
        ERROR_SUCCESS);
    QCOMPARE(query(reader.handle, "TileWallpaper").data, QByteArray("0", 2));
}

void tst_Registry::dwordValueRoundTrip()
{
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_ALL_ACCESS);
    QCOMPARE(key.opened, ERROR_SUCCESS);
    const DWORD number = 0xCAFE0042;
    QCOMPARE(RegSetValueExA(key.handle, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
        ERROR_SUCCESS);
    const Read read = query(key.handle, "Number");
    QCOMPARE(read.result, ERROR_SUCCESS);
    QCOMPARE(read.type, REG_DWORD);
    QCOMPARE(read.data.size(), 4);
    DWORD back = 0;
    std::memcpy(&back, read.data.constData(), 4);
    QCOMPARE(back, number);

    // A DWORD is four bytes; other types are not kept.
    QVERIFY(RegSetValueExA(key.handle, "Short", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 2)
        != ERROR_SUCCESS);
    QVERIFY(RegSetValueExA(key.handle, "Binary", 0, 3, reinterpret_cast<const BYTE*>(&number), 4)
        != ERROR_SUCCESS);
    QCOMPARE(query(key.handle, "Short").result, ERROR_FILE_NOT_FOUND);
    QCOMPARE(query(key.handle, "Binary").result, ERROR_FILE_NOT_FOUND);
}

void tst_Registry::namesIgnoreCase()
{
    {
        Key key(HKEY_CURRENT_USER, "control panel\\DESKTOP", KEY_SET_VALUE);
        QCOMPARE(key.opened, ERROR_SUCCESS);
        QCOMPARE(setString(key.handle, "TileWallpaper", "1"), ERROR_SUCCESS);
        QCOMPARE(setString(key.handle, "tilewallpaper", "2"), ERROR_SUCCESS);
    }
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_READ);
    QCOMPARE(query(key.handle, "TILEWALLPAPER").data, QByteArray("2", 2));
}

void tst_Registry::smallBufferGetsSizeAndNothingElse()
{
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_ALL_ACCESS);
    QCOMPARE(setString(key.handle, "Text", "abcdef"), ERROR_SUCCESS);
    char buffer[4] = { 'x', 'x', 'x', 'x' };
    DWORD size = sizeof buffer;
    DWORD type = 0;
    QCOMPARE(RegQueryValueExA(key.handle, "Text", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_MORE_DATA);
    QCOMPARE(size, DWORD(7));
    QCOMPARE(QByteArray(buffer, 4), QByteArray("xxxx"));
    // Neither a type nor a size asked for: just whether it is there.
    QCOMPARE(RegQueryValueExA(key.handle, "Text", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
}

void tst_Registry::accessRights_data()
{
    QTest::addColumn<DWORD>("access");
    QTest::addColumn<LONG>("queryResult");
    QTest::addColumn<LONG>("setResult");
    QTest::newRow("set value only") << KEY_SET_VALUE << ERROR_ACCESS_DENIED << ERROR_SUCCESS;
    QTest::newRow("query value only") << KEY_QUERY_VALUE << ERROR_SUCCESS << ERROR_ACCESS_DENIED;
    QTest::newRow("read") << KEY_READ << ERROR_SUCCESS << ERROR_ACCESS_DENIED;
    QTest::newRow("write") << KEY_WRITE << ERROR_ACCESS_DENIED << ERROR_SUCCESS;
    QTest::newRow("all access") << KEY_ALL_ACCESS << ERROR_SUCCESS << ERROR_SUCCESS;
    QTest::newRow("enumerate only") << KEY_ENUMERATE_SUB_KEYS << ERROR_ACCESS_DENIED << ERROR_ACCESS_DENIED;
    QTest::newRow("generic read") << DWORD(0x80000000) << ERROR_SUCCESS << ERROR_ACCESS_DENIED;
    QTest::newRow("generic write") << DWORD(0x40000000) << ERROR_ACCESS_DENIED << ERROR_SUCCESS;
}

void tst_Registry::accessRights()
{
    QFETCH(DWORD, access);
    QFETCH(LONG, queryResult);
    QFETCH(LONG, setResult);
    {
        Key setup(HKEY_CURRENT_USER, kDesktop, KEY_SET_VALUE);
        QCOMPARE(setString(setup.handle, "Existing", "old"), ERROR_SUCCESS);
    }
    Key key(HKEY_CURRENT_USER, kDesktop, access);
    QCOMPARE(key.opened, ERROR_SUCCESS);
    char buffer[16] = {};
    DWORD size = sizeof buffer;
    QCOMPARE(
        RegQueryValueExA(key.handle, "Existing", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        queryResult);
    QCOMPARE(setString(key.handle, "Existing", "new"), setResult);

    Key check(HKEY_CURRENT_USER, kDesktop, KEY_QUERY_VALUE);
    QCOMPARE(query(check.handle, "Existing").data,
        setResult == ERROR_SUCCESS ? QByteArray("new", 4) : QByteArray("old", 4));
}

void tst_Registry::machineHiveIsReadOnly_data()
{
    QTest::addColumn<DWORD>("access");
    QTest::newRow("set value") << KEY_SET_VALUE;
    QTest::newRow("create sub key") << KEY_CREATE_SUB_KEY;
    QTest::newRow("create link") << KEY_CREATE_LINK;
    QTest::newRow("write") << KEY_WRITE;
    QTest::newRow("all access") << KEY_ALL_ACCESS;
    QTest::newRow("read and set") << (KEY_READ | KEY_SET_VALUE);
    QTest::newRow("generic write") << DWORD(0x40000000);
    QTest::newRow("generic all") << DWORD(0x10000000);
    QTest::newRow("delete") << DWORD(0x10000);
}

void tst_Registry::machineHiveIsReadOnly()
{
    QFETCH(DWORD, access);
    Key key(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", access);
    QCOMPARE(key.opened, ERROR_ACCESS_DENIED);
    QCOMPARE(key.handle, nullptr);
    // The root itself takes no values either.
    QCOMPARE(setString(HKEY_LOCAL_MACHINE, "Anything", "x"), ERROR_ACCESS_DENIED);
    Key reader(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", KEY_READ);
    QCOMPARE(reader.opened, ERROR_SUCCESS);
}

void tst_Registry::machineHiveFromFile_data()
{
    QTest::addColumn<QByteArray>("hive");
    QTest::addColumn<LONG>("opened");
    QTest::addColumn<LONG>("queried");
    QTest::addColumn<DWORD>("type");
    QTest::addColumn<QByteArray>("data");
    const QByteArray msinfo = "SOFTWARE\\\\Microsoft\\\\Shared Tools\\\\MSINFO";
    QTest::newRow("PATH present") << QByteArray("{\"" + msinfo + "\": {\"PATH\": \"/usr/bin/hardinfo\"}}")
                                  << ERROR_SUCCESS << ERROR_SUCCESS << REG_SZ
                                  << QByteArray("/usr/bin/hardinfo", 18);
    QTest::newRow("only the MSINFO key") << QByteArray("{\"" + msinfo + "\": {}}") << ERROR_SUCCESS
                                         << ERROR_FILE_NOT_FOUND << DWORD(0) << QByteArray();
    QTest::newRow("neither") << QByteArray("{}") << ERROR_FILE_NOT_FOUND << ERROR_FILE_NOT_FOUND << DWORD(0)
                             << QByteArray();
    QTest::newRow("a DWORD") << QByteArray("{\"" + msinfo + "\": {\"PATH\": 258}}") << ERROR_SUCCESS
                             << ERROR_SUCCESS << REG_DWORD << QByteArray("\x02\x01\x00\x00", 4);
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
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin));
    Key msinfo(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", KEY_QUERY_VALUE);
    const Read read = msinfo.opened == ERROR_SUCCESS ? query(msinfo.handle, "PATH") : Read {};
    Key location(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", KEY_QUERY_VALUE);
    const Read none = query(location.handle, "MSINFO");

    qputenv("PATH", QFile::encodeName(m_dir->filePath(QStringLiteral("empty"))));
    Key missing(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", KEY_QUERY_VALUE);
    qputenv("PATH", oldPath);

    QCOMPARE(msinfo.opened, ERROR_SUCCESS);
    QCOMPARE(read.result, ERROR_SUCCESS);
    QCOMPARE(read.type, REG_SZ);
    QCOMPARE(read.data, QFile::encodeName(program) + '\0');
    QCOMPARE(location.opened, ERROR_SUCCESS);
    QCOMPARE(none.result, ERROR_FILE_NOT_FOUND);
    QCOMPARE(missing.opened, ERROR_FILE_NOT_FOUND);
}

void tst_Registry::missingAndMalformedKeys_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<LONG>("opened");
    QTest::newRow("missing") << QByteArray("Control Panel\\Nothing") << ERROR_FILE_NOT_FOUND;
    QTest::newRow("leading backslash") << QByteArray("\\Control Panel") << ERROR_FILE_NOT_FOUND;
    QTest::newRow("empty part") << QByteArray("Control Panel\\\\Desktop") << ERROR_FILE_NOT_FOUND;
    QTest::newRow("trailing backslash") << QByteArray("Control Panel\\Desktop\\") << ERROR_SUCCESS;
    QTest::newRow("a key on the way") << QByteArray("Control Panel") << ERROR_SUCCESS;
    QTest::newRow("prefix of a name") << QByteArray("Control Pan") << ERROR_FILE_NOT_FOUND;
    QTest::newRow("the root again") << QByteArray("") << ERROR_SUCCESS;
}

void tst_Registry::missingAndMalformedKeys()
{
    QFETCH(QByteArray, path);
    QFETCH(LONG, opened);
    Key key(HKEY_CURRENT_USER, path.constData(), KEY_READ);
    QCOMPARE(key.opened, opened);
    QCOMPARE(key.handle == nullptr, opened != ERROR_SUCCESS);
}

void tst_Registry::subkeyOfAnOpenKey()
{
    Key panel(HKEY_CURRENT_USER, "Control Panel", KEY_READ);
    QCOMPARE(panel.opened, ERROR_SUCCESS);
    Key desktop(panel.handle, "Desktop", KEY_SET_VALUE);
    QCOMPARE(desktop.opened, ERROR_SUCCESS);
    QCOMPARE(setString(desktop.handle, "TileWallpaper", "1"), ERROR_SUCCESS);
    Key check(HKEY_CURRENT_USER, kDesktop, KEY_READ);
    QCOMPARE(query(check.handle, "TileWallpaper").data, QByteArray("1", 2));
}

void tst_Registry::closedHandlesAreRefused()
{
    HKEY key = nullptr;
    QCOMPARE(RegOpenKeyExA(HKEY_CURRENT_USER, kDesktop, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    QCOMPARE(RegCloseKey(key), ERROR_SUCCESS);
    QCOMPARE(RegCloseKey(key), ERROR_INVALID_HANDLE);
    QCOMPARE(setString(key, "TileWallpaper", "1"), ERROR_INVALID_HANDLE);
    QCOMPARE(
        RegQueryValueExA(key, "TileWallpaper", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    HKEY sub = nullptr;
    QCOMPARE(RegOpenKeyExA(key, "x", 0, KEY_READ, &sub), ERROR_INVALID_HANDLE);
    QCOMPARE(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    // The roots are never closed for good.
    QCOMPARE(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    Key again(HKEY_CURRENT_USER, kDesktop, KEY_READ);
    QCOMPARE(again.opened, ERROR_SUCCESS);
}

void tst_Registry::badArgumentsAreRefused()
{
    QVERIFY(RegOpenKeyExA(HKEY_CURRENT_USER, kDesktop, 0, KEY_READ, nullptr) != ERROR_SUCCESS);
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_ALL_ACCESS);
    QCOMPARE(setString(key.handle, "Text", "abc"), ERROR_SUCCESS);
    char buffer[8];
    DWORD reserved = 0;
    QVERIFY(RegQueryValueExA(key.handle, "Text", &reserved, nullptr, nullptr, nullptr) != ERROR_SUCCESS);
    QVERIFY(RegQueryValueExA(key.handle, "Text", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr)
        != ERROR_SUCCESS);
    QVERIFY(RegSetValueExA(key.handle, "Text", 0, REG_SZ, nullptr, 4) != ERROR_SUCCESS);
    QVERIFY(RegSetValueExA(key.handle, "Huge", 0, REG_SZ, reinterpret_cast<const BYTE*>(buffer), 0x7FFFFFFF)
        != ERROR_SUCCESS);
    QCOMPARE(query(key.handle, "Text").data, QByteArray("abc", 4));
}

void tst_Registry::valuesPersistAcrossRuns()
{
    // Two runs of a program: one writes, a later one reads.
    const QString self = QCoreApplication::applicationFilePath();
    QProcess writer;
    writer.start(self, { QStringLiteral("--child-write"), QStringLiteral("persisted 壁紙") });
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 0);
    QProcess reader;
    reader.start(self, { QStringLiteral("--child-read") });
    QVERIFY(reader.waitForFinished(30000));
    QCOMPARE(reader.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()), QStringLiteral("persisted 壁紙"));

    // One small file in the registry folder, and no temporary left behind.
    const QStringList files
        = QDir(m_dir->filePath(QStringLiteral("registry"))).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(files, QStringList { QStringLiteral("registry.json") });
}

void tst_Registry::unreadableHiveIsSetAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("cut short") << QByteArray("{\"Control Panel\\\\Desktop\": {\"TileWallpaper\": ");
    QTest::newRow("garbage") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18);
    QTest::newRow("nested 100,000 deep") << QByteArray(100000, '[') + QByteArray(100000, ']');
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
    QCOMPARE(setString(key.handle, "TileWallpaper", "1"), ERROR_SUCCESS);
    QCOMPARE(query(key.handle, "TileWallpaper").data, QByteArray("1", 2));
    // The file is kept beside the new one, byte for byte, and the user is told once.
    const QStringList aside
        = QDir(folder).entryList({ QStringLiteral("registry.json.broken-*") }, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QFile kept(folder + QLatin1Char('/') + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), content);
    const QString notice = takeSettingsFileNotice();
    QVERIFY2(notice.contains(file) && notice.contains(kept.fileName()), qPrintable(notice));
    QCOMPARE(takeSettingsFileNotice(), QString());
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
    QCOMPARE(query(key.handle, "Pattern").result, ERROR_FILE_NOT_FOUND);
    QCOMPARE(setString(key.handle, "TileWallpaper", "1"), ERROR_SUCCESS);

    // Only the value written changed; nothing was set aside.
    QCOMPARE(takeSettingsFileNotice(), QString());
    QCOMPARE(
        QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("registry.json") });
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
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
        QVERIFY(large.resize(4 * 1024 * 1024 + 1));
    }
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_SET_VALUE);
    const LONG result = setString(key.handle, "TileWallpaper", "1");
    QVERIFY(result != ERROR_SUCCESS);
    QCOMPARE(describeRegistryFailure(result).reason,
        QStringLiteral("「%1」は大きすぎて読み込めません（読み込めるのは 4 MiB までです）。").arg(file));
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
    qputenv("TESSALO_REGISTRY_DIR", QFile::encodeName(blocker + QStringLiteral("/registry")));
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_ALL_ACCESS);
    QCOMPARE(key.opened, ERROR_SUCCESS);
    QVERIFY(setString(key.handle, "TileWallpaper", "1") != ERROR_SUCCESS);
    QCOMPARE(query(key.handle, "TileWallpaper").result, ERROR_FILE_NOT_FOUND);
}

void tst_Registry::writersInSeveralProcessesAllLand()
{
    // Three programs each write their own values at the same moment: every
    // write succeeds and none is lost to another's read-change-write.
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int i = 0; i < 3; ++i) {
        writers.push_back(std::make_unique<QProcess>());
        writers.back()->start(self, { QStringLiteral("--child-many"), QString::number(i) });
    }
    for (const auto& writer : writers) {
        QVERIFY(writer->waitForFinished(120000));
        QVERIFY2(writer->exitCode() == 0, writer->readAllStandardError().constData());
    }
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_QUERY_VALUE);
    for (int i = 0; i < 3; ++i) {
        for (int n = 0; n < 40; ++n) {
            const QByteArray name = "W" + QByteArray::number(i) + "_" + QByteArray::number(n);
            QCOMPARE(query(key.handle, name.constData()).data, name + '\0');
        }
    }
}

void tst_Registry::textThatIsNotUtf8KeepsItsBytes()
{
    // Each value is read back from the file, so the bytes must survive it.
    const QByteArray bytes("Shift-JIS \x95\xc7\x8e\x86");
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_ALL_ACCESS);
    QCOMPARE(setString(key.handle, "Legacy", bytes), ERROR_SUCCESS);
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
    QVERIFY(
        QFile::link(QStringLiteral("../dotfiles/registry.json"), folder + QStringLiteral("/registry.json")));
    {
        Key key(HKEY_CURRENT_USER, kDesktop, KEY_SET_VALUE);
        QCOMPARE(setString(key.handle, "TileWallpaper", "1"), ERROR_SUCCESS);
    }
    QCOMPARE(QFileInfo(folder + QStringLiteral("/registry.json")).symLinkTarget(),
        QFileInfo(kept).absoluteFilePath());
    Key key(HKEY_CURRENT_USER, kDesktop, KEY_QUERY_VALUE);
    QCOMPARE(query(key.handle, "TileWallpaper").data, QByteArray("1", 2));
    QCOMPARE(query(key.handle, "Wallpaper").data, QByteArray("old", 4));
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("TileWallpaper"));
}

void tst_Registry::windowsDirectory()
{
    // A data folder longer than the 50 characters the program first offers.
    const QString data = m_dir->filePath(QStringLiteral("a-data-folder-whose-name-is-long-enough/share"));
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    const QByteArray expected = QFile::encodeName(data + QStringLiteral("/Tessalo"));
    QVERIFY(expected.size() >= 50);

    char small[50];
    std::memset(small, 'x', sizeof small);
    const UINT needed = GetWindowsDirectoryA(small, sizeof small);
    QCOMPARE(needed, UINT(expected.size() + 1));
    QCOMPARE(QByteArray(small, 50), QByteArray(50, 'x'));

    QByteArray big(needed, 'x');
    const UINT length = GetWindowsDirectoryA(big.data(), needed);
    qputenv("XDG_DATA_HOME", oldData);
    QCOMPARE(length, UINT(expected.size()));
    QCOMPARE(big, expected + '\0');
    QVERIFY(QFileInfo(QFile::decodeName(expected)).isDir());
}

// Child runs for valuesPersistAcrossRuns and writersInSeveralProcessesAllLand.
static int child(const QStringList& arguments)
{
    if (arguments.value(1) == QLatin1String("--child-many")) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktop, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return 2;
        for (int n = 0; n < 40; ++n) {
            const QByteArray name = "W" + arguments.value(2).toLatin1() + "_" + QByteArray::number(n);
            const LONG result = setString(key, name.constData(), name);
            if (result != ERROR_SUCCESS) {
                std::fprintf(stderr, "%s: %d\n", name.constData(), static_cast<int>(result));
                return 3;
            }
        }
        RegCloseKey(key);
        return 0;
    }
    if (arguments.value(1) == QLatin1String("--child-write")) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktop, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return 2;
        const LONG result = setString(key, "Persisted", arguments.value(2).toUtf8());
        RegCloseKey(key);
        return result == ERROR_SUCCESS ? 0 : 3;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kDesktop, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 2;
    const Read read = query(key, "Persisted");
    RegCloseKey(key);
    if (read.result != ERROR_SUCCESS)
        return 3;
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly))
        return 4;
    out.write(read.data.left(read.data.size() - 1));
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.value(1).startsWith(QLatin1String("--child-")))
        return child(arguments);
    tst_Registry test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_registry.moc"
