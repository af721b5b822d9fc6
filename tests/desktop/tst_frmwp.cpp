// SPDX-License-Identifier: GPL-3.0-or-later
// The tile preview: its window, the tiling of the working tile over it, its
// place below the main window, and the wallpaper command's steps and failures.
#include "desktop/frmWP.h"
#include "platform/WindowsApi.h"
#ifndef Q_OS_WIN
#include "platform/linux/wallpaper/WallpaperCopy.h"
#endif
#include "support/ScriptedMessageBox.h"
#include "support/TestFiles.h"
#include "support/TileWallpaperValue.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr tile::Pixel kBackground = tile::rgb(240, 240, 240);

// A working tile like the main window's (2-pixel border) whose every pixel
// tells where it is, so a misplaced copy shows.
tile::Surface patternTile(int width, int height, int blue = 0x5A)
{
    tile::Surface surface(10, 10, 2, kBackground);
    tile::Picture picture { width, height, tile::Raster(width, height) };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.pixels.setPixel(x, y, tile::rgb(x, y, blue));
    surface.assignPicture(picture);
    return surface;
}

// The preview's pixel (x, y) must be the tile's pixel at the same place
// modulo the tile's size: copies laid edge to edge from (0, 0).
bool tiledFromOrigin(const tile::Raster& preview, const tile::Raster& tile, QString* where)
{
    for (int y = 0; y < preview.height(); ++y) {
        for (int x = 0; x < preview.width(); ++x) {
            if (preview.pixel(x, y) != tile.pixel(x % tile.width(), y % tile.height())) {
                *where = QStringLiteral("(%1, %2)").arg(x).arg(y);
                return false;
            }
        }
    }
    return true;
}

#ifndef Q_OS_WIN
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
#endif

} // namespace

class tst_frmWP : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void windowAsDesigned();
    void tilesCoverTheInnerAreaFromTheOrigin();
    void stepsRoundHalvesToEven();
    void stepBelowOnePixelEnds();
    void reopeningPaintsOverAndLaterChangesDoNot();
    void placedJustBelowTheMainWindow();
    void closeButtonUnloadsTheWindow();
    void enterPressesTheFocusedOrDefaultButton();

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

void tst_frmWP::init()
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

void tst_frmWP::cleanup()
{
    qputenv("PATH", m_path);
    for (const char* name :
        { "XDG_DATA_HOME", "TESSALO_REGISTRY_DIR", "FAKE_LOG", "TESSALO_WALLPAPER_BACKEND" })
        qunsetenv(name);
    m_dir.reset();
}

void tst_frmWP::windowAsDesigned()
{
    const tile::Surface picMain = patternTile(100, 74);
    ScriptedMessageBox messages;
    frmWP wp(picMain, messages);
    QCOMPARE(wp.windowTitle(), QStringLiteral("タイル表示プレビュー"));
    // 5595 x 2625 twips, fixed.
    QCOMPARE(wp.minimumSize(), QSize(373, 175));
    QCOMPARE(wp.maximumSize(), QSize(373, 175));
    QVERIFY(!(wp.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(wp.testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(wp.findChild<QPushButton*>(QStringLiteral("Command1")), wp.Command1);
    QCOMPARE(wp.findChild<QPushButton*>(QStringLiteral("Command2")), wp.Command2);
    QCOMPARE(wp.Command1->text(), QStringLiteral("閉じる"));
    QCOMPARE(wp.Command2->text(), QStringLiteral("壁紙に指定"));
    QCOMPARE(wp.Command1->geometry(), QRect(8, 8, 57, 25));
    QCOMPARE(wp.Command2->geometry(), QRect(288, 140, 73, 25));
    QVERIFY(wp.Command1->isDefault());
    QCOMPARE(wp.Command1->nextInFocusChain(), wp.Command2);
    QCOMPARE(wp.image().ScaleWidth(), 373.0f);
    QCOMPARE(wp.image().ScaleHeight(), 175.0f);
}

void tst_frmWP::tilesCoverTheInnerAreaFromTheOrigin()
{
    const tile::Surface picMain = patternTile(100, 74);
    QCOMPARE(picMain.innerPixelWidth(), 100);
    ScriptedMessageBox messages;
    frmWP wp(picMain, messages);
    wp.TilePicture(picMain);
    const tile::Raster preview = wp.image().innerImage();
    const tile::Raster tile = picMain.innerImage();
    QString where;
    QVERIFY2(tiledFromOrigin(preview, tile, &where), qPrintable(where));
    // The copies start at x = 0, 100, 200, 300 and y = 0, 74, 148; the last are cut.
    for (int x : { 0, 100, 200, 300 })
        for (int y : { 0, 74, 148 })
            QCOMPARE(preview.pixel(x, y), tile.pixel(0, 0));
    QCOMPARE(preview.pixel(372, 174), tile.pixel(72, 26));

    // What the window shows is that image (away from the buttons).
    wp.show();
    const QImage shown = wp.grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (const QPoint p : { QPoint(150, 60), QPoint(301, 75), QPoint(372, 120) })
        QCOMPARE(shown.pixel(p), preview.pixel(p.x(), p.y()));
}

void tst_frmWP::stepsRoundHalvesToEven()
{
    // One pixel, 2.5 units wide and high: positions 0, 2 (2.5), 4 (4.5), 6 (6.5) …
    // where rounding halves up would give 0, 3, 6, 9 …
    tile::Surface dot(1, 1, 0, tile::rgb(255, 0, 0));
    dot.setScaleWidth(2.5f);
    dot.setScaleHeight(2.5f);
    ScriptedMessageBox messages;
    frmWP wp(dot, messages);
    const tile::Pixel background = wp.image().innerImage().pixel(0, 0);
    QVERIFY(background != dot.innerImage().pixel(0, 0));
    wp.TilePicture(dot);
    const tile::Raster preview = wp.image().innerImage();
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool painted = x % 2 == 0 && y % 2 == 0;
            QCOMPARE(preview.pixel(x, y) == dot.innerImage().pixel(0, 0), painted);
        }
    }
    QCOMPARE(preview.pixel(372, 174), dot.innerImage().pixel(0, 0));
}

void tst_frmWP::stepBelowOnePixelEnds()
{
    tile::Surface dot(1, 1, 0, tile::rgb(0, 0, 255));
    dot.setScaleWidth(0.4f);
    dot.setScaleHeight(0.4f);
    ScriptedMessageBox messages;
    frmWP wp(dot, messages);
    const tile::Pixel background = wp.image().innerImage().pixel(1, 1);
    wp.TilePicture(dot); // returns: the position would never move on
    const tile::Raster preview = wp.image().innerImage();
    QCOMPARE(preview.pixel(0, 0), dot.innerImage().pixel(0, 0));
    QCOMPARE(preview.pixel(1, 0), background);
    QCOMPARE(preview.pixel(0, 1), background);
}

void tst_frmWP::reopeningPaintsOverAndLaterChangesDoNot()
{
    tile::Surface picMain = patternTile(100, 74);
    ScriptedMessageBox messages;
    frmWP wp(picMain, messages);
    wp.TilePicture(picMain);
    picMain = patternTile(37, 21, 0xC3);
    // Changing the tile repaints nothing by itself.
    wp.show();
    QCoreApplication::processEvents();
    QCOMPARE(wp.image().innerImage().pixel(100, 0), patternTile(100, 74).innerImage().pixel(0, 0));

    wp.TilePicture(picMain);
    QString where;
    QVERIFY2(tiledFromOrigin(wp.image().innerImage(), picMain.innerImage(), &where), qPrintable(where));
}

void tst_frmWP::placedJustBelowTheMainWindow()
{
    QWidget mainWindow;
    mainWindow.setGeometry(120, 40, 374, 230);
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow, 60000));
    const tile::Surface picMain = patternTile(100, 74);
    ScriptedMessageBox messages;
    frmWP wp(picMain, messages);
    wp.PlaceBelow(mainWindow);
    const QRect frame = mainWindow.frameGeometry();
    // 10 twips below the frame: two thirds of a pixel, so one pixel.
    QCOMPARE(wp.pos(), QPoint(frame.left(), frame.top() + frame.height() + 1));

    // Again after the main window moved.
    mainWindow.move(300, 10);
    QCoreApplication::processEvents();
    wp.PlaceBelow(mainWindow);
    QCOMPARE(wp.pos(), QPoint(mainWindow.frameGeometry().left(), mainWindow.frameGeometry().bottom() + 2));
}

void tst_frmWP::closeButtonUnloadsTheWindow()
{
    const tile::Surface picMain = patternTile(100, 74);
    ScriptedMessageBox messages;
    QPointer<frmWP> wp = new frmWP(picMain, messages);
    wp->show();
    wp->Command1->click();
    QTRY_VERIFY_WITH_TIMEOUT(wp.isNull(), 60000);
}

void tst_frmWP::enterPressesTheFocusedOrDefaultButton()
{
    const tile::Surface picMain = patternTile(100, 74);
    ScriptedMessageBox messages;
    QPointer<frmWP> wp = new frmWP(picMain, messages);
    // Only the key is under test: the wallpaper command itself stays off, so
    // the test leaves the desktop (on Windows, the prefix the suite shares
    // with the wallpaper tests) alone.
    QVERIFY(QObject::disconnect(wp->Command2, &QPushButton::clicked, wp.data(), &frmWP::Command2_Click));
    QSignalSpy pressed(wp->Command2, &QPushButton::clicked);
    wp->show();
    QVERIFY(QTest::qWaitForWindowActive(wp, 60000));
    wp->Command2->setFocus();
    QTest::keyClick(wp->Command2, Qt::Key_Return);
    QCOMPARE(pressed.count(), 1);
    QVERIFY(!wp.isNull());

    wp->Command1->setFocus();
    QTest::keyClick(wp->Command1, Qt::Key_Enter, Qt::KeypadModifier);
    QTRY_VERIFY_WITH_TIMEOUT(wp.isNull(), 60000);
}

void tst_frmWP::wallpaperCommandSavesAndApplies()
{
#ifdef Q_OS_WIN
    QSKIP("the Linux desktop's backends; on Windows: desktop_tst_win32wallpaper and the end-to-end typical "
          "run");
#else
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
#endif
}

void tst_frmWP::wallpaperCommandFailures_data()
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

void tst_frmWP::wallpaperCommandFailures()
{
#ifdef Q_OS_WIN
    QSKIP("the Linux desktop's backends; on Windows: desktop_tst_win32wallpaper and the end-to-end typical "
          "run");
#else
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
#endif
}

void tst_frmWP::settingsThatCannotBeStoredLeaveTheWallpaper_data()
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

void tst_frmWP::settingsThatCannotBeStoredLeaveTheWallpaper()
{
#ifdef Q_OS_WIN
    QSKIP("the settings file of the Linux build; on Windows: desktop_tst_win32wallpaper");
#else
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
#endif
}

void tst_frmWP::settingsThatCannotBeReadAreSetAsideOnce()
{
#ifdef Q_OS_WIN
    QSKIP("the settings file of the Linux build");
#else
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
#endif
}

QTEST_MAIN(tst_frmWP)
#include "tst_frmwp.moc"
