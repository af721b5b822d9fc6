// SPDX-License-Identifier: GPL-3.0-or-later
// The tile preview: its window, the tiling of the working tile over it, its
// place below the main window, its buttons. The wallpaper command is tested
// with each system's desktop: linux/tst_frmwpwallpaper and
// windows/tst_win32wallpaper.
#include "desktop/frmWP.h"
#include "support/ScriptedMessageBox.h"
#include "support/TestPictures.h"

#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using testpictures::patternTile;

namespace {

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

} // namespace

class tst_frmWP : public QObject {
    Q_OBJECT
private slots:
    void windowAsDesigned();
    void tilesCoverTheInnerAreaFromTheOrigin();
    void stepsRoundHalvesToEven();
    void stepBelowOnePixelEnds();
    void reopeningPaintsOverAndLaterChangesDoNot();
    void placedJustBelowTheMainWindow();
    void closeButtonUnloadsTheWindow();
    void enterPressesTheFocusedOrDefaultButton();
};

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

QTEST_MAIN(tst_frmWP)
#include "tst_frmwp.moc"
