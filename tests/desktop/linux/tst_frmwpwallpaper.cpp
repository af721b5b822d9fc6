// SPDX-License-Identifier: GPL-3.0-or-later
// The tile preview's wallpaper command on the Linux desktop: the tile saved
// in the Windows directory, the desktop given a copy, the tiling stored in
// the settings, and what the user is told when one of them fails.
#include "desktop/frmWP.h"
#include "platform/WindowsApi.h"
#include "platform/linux/wallpaper/WallpaperCopy.h"
#include "support/ScriptedMessageBox.h"
#include "support/TestFiles.h"
#include "support/TestPictures.h"
#include "support/TileWallpaperValue.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using testpictures::patternTile;

namespace {

// Fills the file system that holds `path` to the last byte with that file.
bool fillDisk(const QString& path)
{
    QFile filler(path);
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) > 0) { }
    while (filler.write("f", 1) > 0) { }
    return true;
}

} // namespace

class tst_frmWPWallpaper : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void wallpaperCommandSavesAndApplies();
    void wallpaperCommandFailures_data();
    void wallpaperCommandFailures();
    void settingsThatCannotBeStoredLeaveTheWallpaper_data();
    void settingsThatCannotBeStoredLeaveTheWallpaper();
    void settingsThatCannotBeReadAreSetAsideOnce();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_data;
    QString m_log;
    QByteArray m_path;
};

void tst_frmWPWallpaper::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The Windows directory lands here; the name is longer than 50 characters.
    m_data = m_dir->filePath(QStringLiteral("home-with-a-rather-long-name-for-its-folder/share"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data));
    qputenv("TESSALO_REGISTRY_DIR", QFile::encodeName(m_dir->filePath(QStringLiteral("registry"))));
    // LXQt's tool, recording what it is given, stands in for the desktop.
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(testfiles::writeFile(
        bin + QStringLiteral("/pcmanfm-qt"), "#!/bin/sh\nprintf '%s\\n' \"$2\" > \"$FAKE_LOG\"\n"));
    QVERIFY(QFile::setPermissions(bin + QStringLiteral("/pcmanfm-qt"), QFile::ReadOwner | QFile::ExeOwner));
    m_log = m_dir->filePath(QStringLiteral("log"));
    qputenv("FAKE_LOG", QFile::encodeName(m_log));
    m_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + m_path);
    qputenv("TESSALO_WALLPAPER_BACKEND", "lxqt");
}

void tst_frmWPWallpaper::cleanup()
{
    qputenv("PATH", m_path);
    for (const char* name :
        { "XDG_DATA_HOME", "TESSALO_REGISTRY_DIR", "FAKE_LOG", "TESSALO_WALLPAPER_BACKEND" })
        qunsetenv(name);
    m_dir.reset();
}
void tst_frmWPWallpaper::wallpaperCommandSavesAndApplies()
{
    tile::Surface picMain = patternTile(100, 74);
    ScriptedMessageBox messages;
    frmWP wp(picMain, messages);
    QSignalSpy applied(&wp, &frmWP::wallpaperApplied);
    wp.TilePicture(picMain);
    wp.Command2->click();

    QCOMPARE(messages.texts(), QStringList());
    QCOMPARE(applied.count(), 1);
    // The whole Windows directory, however long, then the file's name.
    const QString file = m_data + QStringLiteral("/Tessalo/万華鏡.bmp");
    QImage saved(file);
    QCOMPARE(saved.size(), QSize(100, 74));
    QCOMPARE(saved.pixel(99, 73), QColor(99, 73, 0x5A).rgb());
    QCOMPARE(tileWallpaperValue(), QByteArray("1"));
    // The desktop was given (a fresh copy of) that file.
    QFile log(m_log);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QString shown = QString::fromUtf8(log.readAll()).trimmed();
    QVERIFY2(platform::WallpaperCopy::isCopyOf(QFileInfo(shown).fileName(), file), qPrintable(shown));
    QCOMPARE(QImage(shown), saved);

    // A second use replaces the same file.
    picMain = patternTile(60, 30, 0x11);
    wp.Command2->click();
    QCOMPARE(applied.count(), 2);
    QCOMPARE(QImage(file).size(), QSize(60, 30));
    QCOMPARE(QDir(m_data + QStringLiteral("/Tessalo")).entryList(QDir::Files).size(), 1);
}

void tst_frmWPWallpaper::wallpaperCommandFailures_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("fileWritten");
    QTest::addColumn<QByteArray>("tileWallpaper");
    QTest::addColumn<QString>("message");
    QTest::newRow("file cannot be written")
        << "file" << false << QByteArray()
        << QStringLiteral("壁紙のファイル「%1」を書き込めませんでした。壁紙は変更されていません。\n"
                          "「%1」はフォルダーです。");
    QTest::newRow("no desktop takes it")
        << "desktop" << true << QByteArray("1")
        << QStringLiteral("デスクトップの壁紙を設定できませんでした。壁紙は変更されていません。\n"
                          "保存したファイル「%1」は手動で壁紙に指定できます。");
    QTest::newRow("no Windows directory")
        << "folder" << false << QByteArray()
        << QStringLiteral("壁紙を保存するフォルダーを用意できませんでした。");
}

void tst_frmWPWallpaper::wallpaperCommandFailures()
{
    QFETCH(QString, failure);
    QFETCH(bool, fileWritten);
    QFETCH(QByteArray, tileWallpaper);
    QFETCH(QString, message);
    const QString folder = m_data + QStringLiteral("/Tessalo");
    const QString file = folder + QStringLiteral("/万華鏡.bmp");
    if (failure == QLatin1String("file")) {
        // Something that is not a file stands in its place.
        QVERIFY(QDir().mkpath(file));
    } else if (failure == QLatin1String("desktop")) {
        qputenv("TESSALO_WALLPAPER_BACKEND", "none");
    } else {
        QVERIFY(QDir().mkpath(QFileInfo(m_data).path()));
        QVERIFY(testfiles::writeFile(m_data, "a file where the data folder would be"));
    }
    const tile::Surface picMain = patternTile(100, 74);
    ScriptedMessageBox messages;
    frmWP wp(picMain, messages);
    QSignalSpy applied(&wp, &frmWP::wallpaperApplied);
    wp.Command2->click();

    QCOMPARE(applied.count(), 0);
    // One box, with the program's own title.
    const QString text = message.contains(QLatin1String("%1")) ? message.arg(file) : message;
    QCOMPARE(messages.shown(), (QList<ScriptedMessageBox::Shown> { { text, QString() } }));
    QCOMPARE(QFileInfo(file).isFile(), fileWritten);
    QCOMPARE(tileWallpaperValue(), tileWallpaper);
    QVERIFY(!QFile::exists(m_log));
}

void tst_frmWPWallpaper::settingsThatCannotBeStoredLeaveTheWallpaper_data()
{
    QTest::addColumn<QString>("store");
    // What stands at the settings folder's path or at its file's path, and
    // the reason the message gives (%1 the folder, %2 the file).
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only folder") << "read-only" << QString();
    QTest::newRow("full disk") << "full" << QStringLiteral("ディスクの空きが足りません。");
    QTest::newRow("file of 100 MB")
        << "large" << QStringLiteral("「%2」は大きすぎて読み込めません（読み込めるのは 4 MiB までです）。");
    QTest::newRow("file is a folder") << "folder" << QStringLiteral("「%2」はフォルダーです。");
    QTest::newRow("file is a link to nothing")
        << "dangling" << QStringLiteral("リンク「%2」の指す先がありません。");
    QTest::newRow("folder is a plain file")
        << "plain" << QStringLiteral("「%1」はフォルダーではありません。");
    const QString special
        = QStringLiteral("「%2」は通常のファイルではありません（パイプや装置などには読み書きしません）。");
    QTest::newRow("file is a pipe") << "fifo" << special;
    QTest::newRow("file is a link to a device") << "device" << special;
}

void tst_frmWPWallpaper::settingsThatCannotBeStoredLeaveTheWallpaper()
{
    QFETCH(QString, store);
    QFETCH(QString, reason);
    const QString folder = m_dir->filePath(QStringLiteral("registry"));
    const QString file = folder + QStringLiteral("/registry.json");
    QVERIFY(QDir().mkpath(folder));
    // The wallpaper file of an earlier use, which must stay byte for byte.
    const QString wallpaper = m_data + QStringLiteral("/Tessalo/万華鏡.bmp");
    QVERIFY(QDir().mkpath(QFileInfo(wallpaper).path()));
    QVERIFY(testfiles::writeFile(wallpaper, "the wallpaper set before"));
    bool mounted = false;
    if (store == QLatin1String("full")) {
        if (::geteuid() != 0)
            QSKIP("a small file system can only be mounted by root");
        // A small file system of this process alone, filled to the last byte.
        const QByteArray path = QFile::encodeName(folder);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tessalo-test", path.constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("no file system can be mounted here");
        mounted = true;
        QVERIFY(fillDisk(folder + QStringLiteral("/filler")));
    } else if (store == QLatin1String("large")) {
        // Far more than a settings file needs; a sparse file takes no room.
        QFile large(file);
        QVERIFY(large.open(QIODevice::WriteOnly));
        QVERIFY(large.resize(100 * 1024 * 1024));
    } else if (store == QLatin1String("read-only")) {
        if (::geteuid() == 0) {
            // Root writes through any permission: the folder becomes a
            // read-only mount, in a mount namespace of this process alone.
            const QByteArray path = QFile::encodeName(folder);
            if (::unshare(CLONE_NEWNS) != 0
                || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
                || ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) != 0)
                QSKIP("no read-only mount can be made here");
            mounted = true;
            QVERIFY(
                ::mount(nullptr, path.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0);
            reason = QStringLiteral("「%1」は読み取り専用のドライブにあります。");
        } else {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            reason = QStringLiteral("「%1」に書き込む権限がありません。");
        }
    } else if (store == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
    } else if (store == QLatin1String("dangling")) {
        QVERIFY(QFile::link(folder + QStringLiteral("/gone.json"), file));
    } else if (store == QLatin1String("plain")) {
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(testfiles::writeFile(folder, "a file where the settings folder would be"));
    } else if (store == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    }

    const tile::Surface picMain = patternTile(100, 74);
    ScriptedMessageBox messages;
    frmWP wp(picMain, messages);
    QSignalSpy applied(&wp, &frmWP::wallpaperApplied);
    wp.Command2->click();
    if (mounted) {
        // (The filled file system goes with its mount.)
        QVERIFY(::umount2(QFile::encodeName(folder).constData(), MNT_DETACH) == 0);
    } else if (store == QLatin1String("read-only"))
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Not tiled, so not changed at all; and the user is told where and why.
    QCOMPARE(applied.count(), 0);
    QVERIFY(!QFile::exists(m_log));
    const QString text
        = QStringLiteral(
              "壁紙をタイル表示にする設定を「%1」に保存できませんでした。壁紙は変更されていません。\n")
              .arg(file)
        + QString(reason).replace(QStringLiteral("%1"), folder).replace(QStringLiteral("%2"), file);
    QVERIFY2(messages.texts() == QStringList { text }, qPrintable(messages.texts().join(QLatin1Char('|'))));
    QCOMPARE(messages.shown().first().title, QString());
    // No special file was replaced; nothing else appeared beside it.
    QCOMPARE(QFileInfo(QStringLiteral("/dev/zero")).isFile(), false);
    if (store == QLatin1String("fifo") || store == QLatin1String("device")
        || store == QLatin1String("dangling"))
        QVERIFY(QFileInfo(file).isSymLink() || !QFileInfo(file).isFile());
    if (QFileInfo(folder).isDir() && store != QLatin1String("full"))
        QVERIFY(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System).size() <= 1);
    if (store == QLatin1String("large"))
        QCOMPARE(QFileInfo(file).size(), 100 * 1024 * 1024);
    // The wallpaper file is the one from before, and nothing was left beside it.
    QFile kept(wallpaper);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the wallpaper set before"));
    QCOMPARE(QDir(QFileInfo(wallpaper).path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("万華鏡.bmp") });
}

void tst_frmWPWallpaper::settingsThatCannotBeReadAreSetAsideOnce()
{
    const QString folder = m_dir->filePath(QStringLiteral("registry"));
    const QString file = folder + QStringLiteral("/registry.json");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray cut = "{\"Control Panel\\\\Desktop\": {\"Wallpaper\": \"mine\", \"TileWallpaper\": ";
    QVERIFY(testfiles::writeFile(file, cut));

    const tile::Surface picMain = patternTile(100, 74);
    ScriptedMessageBox messages;
    frmWP wp(picMain, messages);
    QSignalSpy applied(&wp, &frmWP::wallpaperApplied);
    wp.Command2->click();

    // The file was kept under a name of its own, the user told where, and
    // the wallpaper set with a new settings file.
    const QStringList aside
        = QDir(folder).entryList({ QStringLiteral("registry.json.broken-*") }, QDir::Files);
    QCOMPARE(aside.size(), 1);
    QVERIFY2(QRegularExpression(QStringLiteral("\\Aregistry\\.json\\.broken-\\d{8}-\\d{6}\\z"))
                 .match(aside.first())
                 .hasMatch(),
        qPrintable(aside.first()));
    QFile kept(folder + QLatin1Char('/') + aside.first());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), cut);
    QCOMPARE(messages.texts(),
        QStringList { QStringLiteral("設定ファイル「%1」の内容を読み取れなかったため、そのファイルを「%2」"
                                     "として残し、新しい設定ファイルを作りました。")
                          .arg(file, kept.fileName()) });
    QCOMPARE(applied.count(), 1);
    QCOMPARE(tileWallpaperValue(), QByteArray("1"));

    // Once: the next use finds its own file.
    wp.Command2->click();
    QCOMPARE(messages.texts().size(), 1);
    QCOMPARE(applied.count(), 2);
    QCOMPARE(QDir(folder).entryList({ QStringLiteral("registry.json.broken-*") }, QDir::Files), aside);
}

QTEST_MAIN(tst_frmWPWallpaper)
#include "tst_frmwpwallpaper.moc"
