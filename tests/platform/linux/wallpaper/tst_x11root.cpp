// SPDX-License-Identifier: GPL-3.0-or-later
// The bare X11 root window on Xvfb (-noreset): the background repeats the tile
// from (0, 0), pixel for pixel as xwd sees it, and each new tile replaces the
// previous setter's pixmap instead of piling up retained ones.
#include "platform/linux/wallpaper/X11RootWallpaper.h"
#include "support/XwdScreenshot.h"

#include <QDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>

using namespace platform;

namespace {

// Neighbouring pixels differ in every channel, even at 5 bits a channel, so
// a copy that is off by one pixel shows.
QImage patternTile(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                qRgb((x * 37 + seed) % 256, (y * 59 + seed) % 256, ((x * 7 + y * 13) * 11 + seed) % 256));
    return image;
}

// Where the screenshot differs from the tile repeated from (0, 0), if anywhere.
QString firstDifference(const QImage& screen, const QImage& tile, int tolerance)
{
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            const QRgb seen = screen.pixel(x, y);
            const QRgb wanted = tile.pixel(x % tile.width(), y % tile.height());
            if (std::abs(qRed(seen) - qRed(wanted)) > tolerance
                || std::abs(qGreen(seen) - qGreen(wanted)) > tolerance
                || std::abs(qBlue(seen) - qBlue(wanted)) > tolerance)
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(seen, 8, 16)
                    .arg(wanted, 8, 16);
        }
    }
    return {};
}

class X {
public:
    X()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    ~X() { xcb_disconnect(m_connection); }
    X(const X&) = delete;
    X& operator=(const X&) = delete;
    bool ok() const { return !xcb_connection_has_error(m_connection); }

    std::optional<xcb_pixmap_t> rootPixmap(const char* property)
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 1, uint16_t(std::strlen(property)), property), nullptr);
        if (!atom || atom->atom == XCB_ATOM_NONE) {
            std::free(atom);
            return std::nullopt;
        }
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, root, atom->atom, XCB_ATOM_PIXMAP, 0, 1), nullptr);
        std::free(atom);
        std::optional<xcb_pixmap_t> pixmap;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            pixmap = *static_cast<xcb_pixmap_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return pixmap;
    }

    // The size of a live pixmap, or nothing when the server no longer has it.
    std::optional<QSize> pixmapSize(xcb_pixmap_t pixmap)
    {
        xcb_generic_error_t* error = nullptr;
        xcb_get_geometry_reply_t* geometry
            = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, pixmap), &error);
        std::free(error);
        std::optional<QSize> size;
        if (geometry)
            size = QSize(geometry->width, geometry->height);
        std::free(geometry);
        return size;
    }

private:
    xcb_connection_t* m_connection;
};

} // namespace

class tst_X11Root : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rootRepeatsTheTileAndKeepsOnePixmap();
    void unreadablePictureChangesNothing();

private:
    QString m_file;
};

void tst_X11Root::initTestCase()
{
    QVERIFY2(!qEnvironmentVariable("DISPLAY").isEmpty(), "run in session.sh --x11");
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Tessalo");
    QVERIFY(QDir().mkpath(folder));
    m_file = folder + QStringLiteral("/万華鏡.bmp");
}

void tst_X11Root::rootRepeatsTheTileAndKeepsOnePixmap()
{
    X x;
    QVERIFY(x.ok());
    X11RootWallpaper root;
    const QImage first = patternTile(100, 74, 0);
    QVERIFY(first.save(m_file, "BMP"));
    QString error;
    QVERIFY2(root.apply({ m_file, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));

    int tolerance = 0;
    QImage screen = xwdRootScreenshot(&tolerance);
    QCOMPARE(screen.size(), QSize(640, 480));
    QString difference = firstDifference(screen, first, tolerance);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    const auto pixmap = x.rootPixmap("_XROOTPMAP_ID");
    QVERIFY(pixmap);
    QCOMPARE(x.rootPixmap("ESETROOT_PMAP_ID"), pixmap);
    // Still there after our connection closed.
    QCOMPARE(x.pixmapSize(*pixmap), QSize(640, 480));

    // The same file name with another tile, of another size.
    const QImage second = patternTile(37, 53, 101);
    QVERIFY(second.save(m_file, "BMP"));
    QVERIFY2(root.apply({ m_file, WallpaperRequest::Placement::Tiled }, &error), qPrintable(error));
    screen = xwdRootScreenshot();
    difference = firstDifference(screen, second, tolerance);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    const auto newPixmap = x.rootPixmap("_XROOTPMAP_ID");
    QVERIFY(newPixmap && *newPixmap != *pixmap);
    QCOMPARE(x.rootPixmap("ESETROOT_PMAP_ID"), newPixmap);
    // The previous pixmap was freed: one retained background, not two.
    QCOMPARE(x.pixmapSize(*pixmap), std::nullopt);
    QCOMPARE(x.pixmapSize(*newPixmap), QSize(640, 480));
}

void tst_X11Root::unreadablePictureChangesNothing()
{
    X x;
    const auto before = x.rootPixmap("_XROOTPMAP_ID");
    const QImage screenBefore = xwdRootScreenshot();
    QFile broken(m_file + QStringLiteral(".broken.bmp"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("BM not really");
    broken.close();
    X11RootWallpaper root;
    QString error;
    QVERIFY(!root.apply({ broken.fileName(), WallpaperRequest::Placement::Tiled }, &error));
    QCOMPARE(x.rootPixmap("_XROOTPMAP_ID"), before);
    QCOMPARE(xwdRootScreenshot(), screenBefore);
}

QTEST_GUILESS_MAIN(tst_X11Root)
#include "tst_x11root.moc"
