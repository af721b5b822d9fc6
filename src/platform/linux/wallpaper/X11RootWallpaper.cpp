// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11RootWallpaper.h"

#include "platform/linux/Xcb.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

namespace {

// Paints a picture into a pixmap the size of the screen and makes that the background of the X
// root window. The work runs over a private connection, held by a smart pointer so that every
// return closes it. The picture is decoded, converted to the server's own pixel layout, uploaded
// as a tile and repeated over the background pixmap; then the previous setter's pixmap is released
// and the new one announced and shown. Retaining the connection's resources comes last, so a
// failure before that lets the server free whatever was created.
struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, Disconnect>;

// True when the request went through; an X error is swallowed.
bool succeeded(xcb_connection_t* connection, xcb_void_cookie_t cookie)
{
    // The check waits for the server's answer, so each call costs a round trip. Only the pointer's
    // nullness is looked at after the free, not what it pointed to.
    xcb_generic_error_t* failure = xcb_request_check(connection, cookie);
    std::free(failure);
    return failure == nullptr;
}

// Reads a property that holds exactly one pixmap id. A missing property, another type or another
// size gives nullopt, so the caller never acts on a malformed id.
std::optional<xcb_pixmap_t> pixmapProperty(
    xcb_connection_t* connection, xcb_window_t root, xcb_atom_t property)
{
    xcb::Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, property, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    if (!reply || reply->type != XCB_ATOM_PIXMAP || reply->format != 32
        || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    xcb_pixmap_t pixmap = 0;
    std::memcpy(&pixmap, xcb_get_property_value(reply.get()), 4);
    return pixmap;
}

// How the server wants the pixels of the root's depth laid out.
struct PixelLayout {
    // The defaults mean "not found": layoutOf() refuses a layout whose bitsPerPixel, scanlinePad
    // or redMask is still zero, and stride() relies on that because it divides by scanlinePad.
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    bool msbFirst = false;
    uint32_t redMask = 0, greenMask = 0, blueMask = 0;

    // Bytes in one row, rounded up to the server's padding. With 5 pixels of 24 bits and a pad of
    // 32, 120 bits round up to 4 units of 4 bytes, so 16 bytes.
    int stride(int width) const
    {
        const int bits = width * bitsPerPixel;
        return (bits + scanlinePad - 1) / scanlinePad * (scanlinePad / 8);
    }

    // Scales 0..255 to the width of the mask, rounding to nearest, and moves it into place. For
    // value 128 and mask 0xF800, shift is 11 and top 31; (128 * 31 + 127) / 255 gives 16, stored
    // as 0x8000.
    static uint32_t channel(int value, uint32_t mask)
    {
        if (!mask)
            return 0;
        const int shift = std::countr_zero(mask);
        const uint32_t top = mask >> shift;
        return ((static_cast<uint32_t>(value) * top + 127) / 255) << shift;
    }

    uint32_t pixel(QRgb rgb) const
    {
        return channel(qRed(rgb), redMask) | channel(qGreen(rgb), greenMask) | channel(qBlue(rgb), blueMask);
    }

    // Writes byte by byte in the server's order, so the result does not depend on this machine's
    // byte order. 0x112233 in 24 bits becomes 11 22 33 with msbFirst, otherwise 33 22 11.
    void store(uint8_t* out, uint32_t value) const
    {
        const int bytes = bitsPerPixel / 8;
        for (int i = 0; i < bytes; ++i) {
            const int shift = msbFirst ? 8 * (bytes - 1 - i) : 8 * i;
            out[i] = static_cast<uint8_t>(value >> shift);
        }
    }
};

// Combines two lists from the connection setup: the pixmap formats give pixel size and padding for
// the root's depth, the visuals give the colour masks of the root's visual. Gives nullopt when
// pixel() and store() could not serve the result.
std::optional<PixelLayout> layoutOf(xcb_connection_t* connection, const xcb_screen_t* screen)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    PixelLayout layout;
    layout.msbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == screen->root_depth) {
            layout.bitsPerPixel = formats.data->bits_per_pixel;
            layout.scanlinePad = formats.data->scanline_pad;
        }
    }
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual) {
                // The other visual classes have no separate red, green and blue fields in a pixel,
                // so masks cannot describe them.
                if (visuals.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR
                    && visuals.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)
                    return std::nullopt;
                layout.redMask = visuals.data->red_mask;
                layout.greenMask = visuals.data->green_mask;
                layout.blueMask = visuals.data->blue_mask;
            }
        }
    }
    const bool bppOk = layout.bitsPerPixel == 16 || layout.bitsPerPixel == 24 || layout.bitsPerPixel == 32;
    if (!bppOk || layout.scanlinePad < 8 || layout.scanlinePad % 8 || !layout.redMask)
        return std::nullopt;
    return layout;
}

// Sends `image` into `drawable` at (0, 0), in bands that fit one request.
bool upload(xcb_connection_t* connection, xcb_drawable_t drawable, xcb_gcontext_t gc, uint8_t depth,
    const PixelLayout& layout, const QImage& image)
{
    const int stride = layout.stride(image.width());
    // The server states its limit in units of 4 bytes. At 262140 bytes and a stride of 7680,
    // (262140 - 32) / 7680 gives bands of 34 rows.
    const uint64_t maxRequestBytes = uint64_t(xcb_get_maximum_request_length(connection)) * 4;
    const uint64_t headerBytes = 32;
    // Ensures that at least one row fits. Otherwise rowsPerBand could be 0 and the loop below
    // would never advance.
    if (maxRequestBytes <= headerBytes + uint64_t(stride))
        return false;
    const int rowsPerBand
        = static_cast<int>(std::min<uint64_t>((maxRequestBytes - headerBytes) / stride, 1024));
    std::vector<uint8_t> band;
    const int bytesPerPixel = layout.bitsPerPixel / 8;
    for (int top = 0; top < image.height(); top += rowsPerBand) {
        const int rows = std::min(rowsPerBand, image.height() - top);
        // Refilled with zeros for every band, so the padding at the end of each row has a defined
        // value.
        band.assign(size_t(stride) * rows, 0);
        for (int y = 0; y < rows; ++y) {
            // Reading the row as QRgb needs a 32-bit image; apply() passes Format_RGB32 for both
            // placements.
            const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(top + y));
            uint8_t* out = band.data() + size_t(stride) * y;
            for (int x = 0; x < image.width(); ++x)
                layout.store(out + x * bytesPerPixel, layout.pixel(in[x]));
        }
        const xcb_void_cookie_t cookie = xcb_put_image_checked(connection, XCB_IMAGE_FORMAT_Z_PIXMAP,
            drawable, gc, static_cast<uint16_t>(image.width()), static_cast<uint16_t>(rows), 0,
            static_cast<int16_t>(top), 0, depth, static_cast<uint32_t>(band.size()), band.data());
        if (!succeeded(connection, cookie))
            return false;
    }
    return true;
}

} // namespace

X11RootWallpaper::X11RootWallpaper(QByteArray display)
    : m_display(std::move(display))
{
}

bool X11RootWallpaper::apply(const WallpaperRequest& request, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    QImageReader reader(request.path);
    QImage picture = reader.read();
    if (picture.isNull())
        return fail(QStringLiteral("the picture cannot be read: %1").arg(reader.errorString()));
    // upload() reads the rows as 32-bit pixels, whatever format the file had.
    picture = picture.convertToFormat(QImage::Format_RGB32);
    // X coordinates are signed 16-bit: a larger picture would not survive the casts for the pixmap
    // size and the band's position.
    if (picture.width() > 0x7FFF || picture.height() > 0x7FFF)
        return fail(QStringLiteral("the picture is too large"));

    int screenNumber = 0;
    // xcb_connect() also fills in the screen number the display string asks for, 1 for ":0.1". It
    // returns a connection object even on failure, hence the error test instead of a null test.
    Connection connection(xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screenNumber));
    xcb_connection_t* c = connection.get();
    if (xcb_connection_has_error(c))
        return fail(QStringLiteral("cannot connect to the X display"));
    const xcb_setup_t* setup = xcb_get_setup(c);
    auto screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
        return fail(QStringLiteral("the X display has no such screen"));
    const xcb_screen_t* screen = screens.data;
    const auto layout = layoutOf(c, screen);
    if (!layout)
        return fail(QStringLiteral("the X display's colour format is not supported"));
    const xcb_window_t root = screen->root;
    const uint16_t width = screen->width_in_pixels;
    const uint16_t height = screen->height_in_pixels;

    // What one period of the background holds: the tile itself, or for a
    // centred picture the whole screen with the picture in its middle.
    QImage period = picture;
    if (request.placement == WallpaperRequest::Placement::Centered) {
        period = QImage(width, height, QImage::Format_RGB32);
        period.fill(Qt::black);
        QPainter painter(&period);
        // A picture larger than the screen gets negative offsets and loses its edges evenly:
        // 2560x1440 on 1920x1080 is drawn at (-320, -180).
        painter.drawImage((width - picture.width()) / 2, (height - picture.height()) / 2, picture);
    }

    // The tile goes to the server once; the server repeats it from (0, 0)
    // over a screen-sized pixmap.
    const xcb_pixmap_t tile = xcb_generate_id(c);
    const xcb_pixmap_t background = xcb_generate_id(c);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // The context is created for the background but also serves the upload into the tile, which is
    // allowed because both pixmaps share the root's screen and depth.
    if (!succeeded(c,
            xcb_create_pixmap_checked(c, screen->root_depth, tile, root,
                static_cast<uint16_t>(period.width()), static_cast<uint16_t>(period.height())))
        || !succeeded(c, xcb_create_pixmap_checked(c, screen->root_depth, background, root, width, height))
        || !succeeded(c, xcb_create_gc_checked(c, gc, background, 0, nullptr)))
        return fail(QStringLiteral("the X server has no room for the background"));
    // The tile needs its pixels before the fill below, which copies them into the background.
    if (!upload(c, tile, gc, screen->root_depth, *layout, period))
        return fail(QStringLiteral("the picture could not be sent to the X server"));
    // The values must stand in the order of the mask's bits, lowest first: fill style, tile, then
    // the x and y origin.
    const uint32_t tiling[] = { XCB_FILL_STYLE_TILED, tile, 0, 0 };
    xcb_change_gc(c, gc,
        XCB_GC_FILL_STYLE | XCB_GC_TILE | XCB_GC_TILE_STIPPLE_ORIGIN_X | XCB_GC_TILE_STIPPLE_ORIGIN_Y,
        tiling);
    const xcb_rectangle_t whole { 0, 0, width, height };
    if (!succeeded(c, xcb_poly_fill_rectangle_checked(c, background, gc, 1, &whole)))
        return fail(QStringLiteral("the background could not be drawn"));
    // The background now holds its own pixels. Both helpers must go before the close-down mode
    // changes, or they would be retained on the server as well.
    xcb_free_gc(c, gc);
    xcb_free_pixmap(c, tile);

    const xcb_atom_t rootPixmap = xcb::atom(c, "_XROOTPMAP_ID");
    const xcb_atom_t esetrootPixmap = xcb::atom(c, "ESETROOT_PMAP_ID");
    if (rootPixmap == XCB_ATOM_NONE || esetrootPixmap == XCB_ATOM_NONE)
        return fail(QStringLiteral("the X server refused the property names"));
    // The previous setter's pixmap, kept alive by its retained client: when
    // both properties name it, killing that client frees it.
    const auto previous = pixmapProperty(c, root, rootPixmap);
    const auto previousEsetroot = pixmapProperty(c, root, esetrootPixmap);
    // Killing by resource id ends the client that created it. An id left behind by a finished
    // client can be handed out again, so without the last comparison this connection could kill
    // itself.
    if (previous && previousEsetroot && *previous == *previousEsetroot && *previous != background)
        succeeded(c, xcb_kill_client_checked(c, *previous));

    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, rootPixmap, XCB_ATOM_PIXMAP, 32, 1, &background);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, esetrootPixmap, XCB_ATOM_PIXMAP, 32, 1, &background);
    if (!succeeded(c, xcb_change_window_attributes_checked(c, root, XCB_CW_BACK_PIXMAP, &background)))
        return fail(QStringLiteral("the root window refused the background"));
    // A width and height of 0 reach to the window's edges. Changing the background attribute
    // repaints nothing by itself; this clear makes the new one visible.
    xcb_clear_area(c, 0, root, 0, 0, 0, 0);
    // The pixmap stays on the server after this connection closes.
    if (!succeeded(c, xcb_set_close_down_mode_checked(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT)))
        return fail(QStringLiteral("the X server would not keep the background"));
    return true;
}

} // namespace platform
