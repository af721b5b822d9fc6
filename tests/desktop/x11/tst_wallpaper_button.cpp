// SPDX-License-Identifier: GPL-3.0-or-later
// The preview's wallpaper button end to end on Xvfb with the bare X11
// backend: a 640 x 480 picture through the kaleidoscope, the preview, the
// button; then the file, the registry, the root window and the button's state.
#include "desktop/frmWP.h"
#include "picture/PictureFile.h"
#include "platform/WindowsApi.h"
#include "support/ScriptedMessageBox.h"
#include "support/TileWallpaperValue.h"
#include "support/XwdScreenshot.h"
#include "tile/TileEngine.h"
#include "ui/CommandState.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTest>

namespace {

QImage asImage(const tile::Raster& raster)
{
    QImage image(raster.width(), raster.height(), QImage::Format_RGB32);
    for (int y = 0; y < raster.height(); ++y)
        for (int x = 0; x < raster.width(); ++x)
            image.setPixel(x, y, raster.pixel(x, y) | 0xFF000000u);
    return image;
}

QString firstDifference(const QImage& screen, const QImage& tile)
{
    if (screen.isNull())
        return QStringLiteral("no screenshot");
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (screen.pixel(x, y) != tile.pixel(x % tile.width(), y % tile.height()))
                return QStringLiteral("(%1, %2)").arg(x).arg(y);
    return {};
}

} // namespace

class tst_WallpaperButton : public QObject {
    Q_OBJECT
private slots:
    void buttonMakesTheTileTheTiledWallpaper();
};

void tst_WallpaperButton::buttonMakesTheTileTheTiledWallpaper()
{
    QVERIFY2(!qEnvironmentVariable("DISPLAY").isEmpty(), "run in session.sh --x11");
    // A picture of 640 x 480 with something in every part of it.
    QImage source(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgb(x * 255 / 639, y * 255 / 479, (x ^ y) & 0xFF));
    const auto picture = picture::pictureFromImage(source);
    QVERIFY(picture);
    tile::TileEngine engine;
    engine.picLoad().assignPicture(*picture);
    engine.FitTileSource();
    engine.ImportPicture();
    engine.Kaleidoscope();
    const tile::Surface& picMain = engine.picMain();
    QCOMPARE(QSize(picMain.innerPixelWidth(), picMain.innerPixelHeight()), QSize(100, 74));

    // What the main window does for the preview command, and for the button's signal.
    CommandState state;
    state.apply(CommandState::Event::OpenOrPaste);
    state.apply(CommandState::Event::Kaleidoscope);
    ScriptedMessageBox messages;
    frmWP wp(picMain, messages);
    wp.Command2->setEnabled(state.isOn(CommandState::Row::Command2));
    connect(&wp, &frmWP::wallpaperApplied, &wp, [&] {
        state.apply(CommandState::Event::WallpaperApplied);
        wp.Command2->setEnabled(state.isOn(CommandState::Row::Command2));
    });
    wp.TilePicture(picMain);
    state.apply(CommandState::Event::PreviewShown);
    wp.Command2->setEnabled(state.isOn(CommandState::Row::Command2));
    wp.move(20, 20);
    wp.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wp, 60000));
    QVERIFY(wp.Command2->isEnabled());

    QTest::mouseClick(wp.Command2, Qt::LeftButton);

    QCOMPARE(messages.texts(), QStringList());
    QVERIFY(!wp.Command2->isEnabled());
    const QString file = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tessalo/万華鏡.bmp");
    const QImage saved(file);
    QCOMPARE(saved.size(), QSize(100, 74));
    QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), asImage(picMain.innerImage()));
    QCOMPARE(tileWallpaperValue(), QByteArray("1"));

    // With the preview out of the way, the whole root shows the tile from (0, 0).
    wp.hide();
    QString difference;
    QTRY_VERIFY2_WITH_TIMEOUT(
        (difference = firstDifference(xwdRootScreenshot(), saved)).isEmpty(), qPrintable(difference), 60000);
}

QTEST_MAIN(tst_WallpaperButton)
#include "tst_wallpaper_button.moc"
