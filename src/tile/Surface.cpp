// SPDX-License-Identifier: GPL-3.0-or-later
#include "Surface.h"

#include "Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tile {

// Keeps a picture surface's pixels consistent with its size, border and units, and paints one
// surface onto another. An empty m_image stands for an area of plain background, so clearing costs
// no pixels; materialize() makes real ones just before a paint. Every PaintPicture() overload ends
// in the longest one, which turns units into pixel spans and leaves the sampling to
// paintResampled(). A size change resets the units, so a caller wanting its own scale must set it
// after the size.
int wholePixels(float size)
{
    if (!std::isfinite(size) || size < 1.0f)
        return 1;
    // nearbyint rounds halves to the even number in the default rounding mode.
    const double whole = std::nearbyint(static_cast<double>(size));
    return static_cast<int>(std::clamp(whole, 1.0, 1.0e9));
}

Surface::Surface(float outerWidth, float outerHeight, int border, Pixel background)
    : m_outerWidth(wholePixels(outerWidth))
    , m_outerHeight(wholePixels(outerHeight))
    , m_border(std::max(border, 0))
    , m_background(background | 0xFF000000u)
{
    m_scaleWidth = static_cast<float>(innerPixelWidth());
    m_scaleHeight = static_cast<float>(innerPixelHeight());
}

int Surface::innerPixelWidth() const
{
    // The floor matters when the border uses up the outer size: 3 pixels with a border of 2 would
    // give -1, and gives 1 instead.
    return std::max(1, m_outerWidth - 2 * m_border);
}
int Surface::innerPixelHeight() const
{
    return std::max(1, m_outerHeight - 2 * m_border);
}

void Surface::setWidth(float width)
{
    resize(wholePixels(width), m_outerHeight);
}
void Surface::setHeight(float height)
{
    resize(m_outerWidth, wholePixels(height));
}

void Surface::resize(int outerWidth, int outerHeight)
{
    // Must be worked out before the outer size is stored, because innerPixelWidth() derives from
    // it. An empty image gives false too and simply stays empty, which means background at the new
    // size as well.
    const bool wasUnitImage = !m_image.isEmpty() && m_image.width() == innerPixelWidth()
        && m_image.height() == innerPixelHeight();
    m_outerWidth = outerWidth;
    m_outerHeight = outerHeight;
    // A new size means one unit per pixel again: the later steps rely on it.
    m_scaleWidth = static_cast<float>(innerPixelWidth());
    m_scaleHeight = static_cast<float>(innerPixelHeight());
    if (!wasUnitImage) {
        // An assigned picture at its own resolution cannot be cut to a new size.
        m_image = Raster();
        return;
    }
    if (m_image.width() == innerPixelWidth() && m_image.height() == innerPixelHeight())
        return;
    // Going from 10 x 10 to 6 x 12 copies 6 pixels in each of 10 rows; the last two rows keep the
    // background fill.
    Raster resized(innerPixelWidth(), innerPixelHeight(), m_background);
    const int w = std::min(resized.width(), m_image.width());
    const int h = std::min(resized.height(), m_image.height());
    for (int y = 0; y < h; ++y)
        std::memcpy(resized.row(y), m_image.row(y), static_cast<std::size_t>(w) * sizeof(Pixel));
    m_image = std::move(resized);
}

void Surface::setScaleWidth(float units)
{
    if (std::isfinite(units) && units > 0)
        m_scaleWidth = units;
}

void Surface::setScaleHeight(float units)
{
    if (std::isfinite(units) && units > 0)
        m_scaleHeight = units;
}

void Surface::setBackground(Pixel background)
{
    // Pixels already held in m_image keep their colour. The new background shows while the image
    // is empty, in area added by a later resize, and under the next transparent picture.
    m_background = background | 0xFF000000u;
}

void Surface::Clear()
{
    m_image = Raster();
}

void Surface::assignPicture(const Picture& picture)
{
    if (!picture.isValid()) {
        Clear();
        return;
    }
    // The border is added so that the inner area comes out as exactly the picture's size. This has
    // to precede storing the pixels: resize() would judge them against the old inner size and cut
    // or drop them.
    resize(picture.width + 2 * m_border, picture.height + 2 * m_border);
    m_image = picture.pixels;
    if (!m_image.hasAlpha())
        return;
    // Transparent pixels show the background (straight, not premultiplied, alpha).
    m_image.detach();
    const int br = redOf(m_background), bg = greenOf(m_background), bb = blueOf(m_background);
    for (int y = 0; y < m_image.height(); ++y) {
        Pixel* row = m_image.row(y);
        for (int x = 0; x < m_image.width(); ++x) {
            const Pixel p = row[x];
            const int a = alphaOf(p);
            if (a == 255) {
                continue;
            }
            // Adding 127 before the division rounds to the nearest value: s = 100, d = 50 and a =
            // 100 give 17877 / 255 = 70, where plain truncation would give 69.
            const auto mix = [a](int s, int d) { return (s * a + d * (255 - a) + 127) / 255; };
            row[x] = rgb(mix(redOf(p), br), mix(greenOf(p), bg), mix(blueOf(p), bb));
        }
    }
    m_image.setHasAlpha(false);
}

Raster Surface::innerImage() const
{
    const int w = innerPixelWidth();
    const int h = innerPixelHeight();
    if (m_image.isEmpty())
        return Raster(w, h, m_background);
    if (m_image.width() == w && m_image.height() == h)
        return m_image;
    Raster out(w, h, m_background);
    paintResampled(m_image, { 0, 0, double(m_image.width()), double(m_image.height()) }, out,
        { 0, 0, double(w), double(h) }, false, false);
    return out;
}

void Surface::materialize()
{
    // paintResampled() gets its target in inner-area pixels, so the image must hold one pixel for
    // each of them before anything is drawn. A reduced picture is stretched to that size here.
    if (m_image.isEmpty()) {
        m_image = Raster(innerPixelWidth(), innerPixelHeight(), m_background);
        return;
    }
    if (m_image.width() != innerPixelWidth() || m_image.height() != innerPixelHeight())
        m_image = innerImage();
    m_image.detach();
}

double Surface::pixelsPerUnitX() const
{
    // The scale is never zero: the setters ignore such values and resize() starts from at least
    // one pixel. An inner width of 100 pixels with a scale of 50 gives 2.
    return innerPixelWidth() / static_cast<double>(m_scaleWidth);
}
double Surface::pixelsPerUnitY() const
{
    return innerPixelHeight() / static_cast<double>(m_scaleHeight);
}

void Surface::PaintPicture(const Surface& source, float x1, float y1)
{
    // Converting the source's pixels to this surface's units keeps its pixel size: 40 pixels at 2
    // pixels per unit become 20 units, which cover 40 pixels again.
    const auto w1 = static_cast<float>(source.innerPixelWidth() / pixelsPerUnitX());
    const auto h1 = static_cast<float>(source.innerPixelHeight() / pixelsPerUnitY());
    PaintPicture(source, x1, y1, w1, h1);
}

void Surface::PaintPicture(const Surface& source, float x1, float y1, float w1, float h1)
{
    PaintPicture(source, x1, y1, w1, h1, 0, 0, source.ScaleWidth(), source.ScaleHeight());
}

namespace {
// One axis of a paint in pixels: [from, to) and whether it runs backwards.
// A negative extent makes the point the last column (row): the area then
// ends one unit past it.
struct AxisSpan {
    double from = 0;
    double to = 0;
    bool mirrored = false;
};

AxisSpan destinationAxis(float point, float extent, double pixelsPerUnit)
{
    if (extent >= 0)
        return { point * pixelsPerUnit, (double(point) + extent) * pixelsPerUnit, false };
    // With point 99, extent -50 and one pixel per unit, end is 100 and the span is [50, 100), so
    // it meets an unmirrored [0, 50) without gap or overlap.
    const double end = double(point) + 1;
    return { (end + extent) * pixelsPerUnit, end * pixelsPerUnit, true };
}

AxisSpan sourceAxis(float point, float extent, double pixelsPerUnit)
{
    if (extent >= 0)
        return { point * pixelsPerUnit, (double(point) + extent) * pixelsPerUnit, false };
    // Unlike the destination, the point is itself the far edge here: point 10 with extent -10
    // covers [0, 10).
    return { (double(point) + extent) * pixelsPerUnit, point * pixelsPerUnit, true };
}
} // namespace

void Surface::PaintPicture(
    const Surface& source, float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2)
{
    if (w1 == 0 || h1 == 0 || w2 == 0 || h2 == 0 || !std::isfinite(w1) || !std::isfinite(h1))
        return;
    // Taken before this surface is written, so a surface may paint itself.
    Raster pixels = source.m_image;
    double sourceX = 1, sourceY = 1;
    if (pixels.isEmpty()) {
        // A cleared surface paints its background colour.
        pixels = Raster(1, 1, source.m_background);
        // The single pixel stands for the source's full scale, so taking all its units gives the
        // span 0 to 1.
        sourceX = 1.0 / source.m_scaleWidth;
        sourceY = 1.0 / source.m_scaleHeight;
    } else {
        // Uses the held raster's width, not the inner width, so reduced pictures work: 50 pixels
        // standing for 1000 units give 0.05, and the full 1000 units reach exactly pixel 50.
        sourceX = pixels.width() / static_cast<double>(source.m_scaleWidth);
        sourceY = pixels.height() / static_cast<double>(source.m_scaleHeight);
    }
    const AxisSpan dx = destinationAxis(x1, w1, pixelsPerUnitX());
    const AxisSpan dy = destinationAxis(y1, h1, pixelsPerUnitY());
    const AxisSpan sx = sourceAxis(x2, w2, sourceX);
    const AxisSpan sy = sourceAxis(y2, h2, sourceY);
    materialize();
    // A flip on both source and destination cancels out, hence the comparison instead of either
    // flag alone.
    paintResampled(pixels, { sx.from, sy.from, sx.to, sy.to }, m_image, { dx.from, dy.from, dx.to, dy.to },
        dx.mirrored != sx.mirrored, dy.mirrored != sy.mirrored);
}

} // namespace tile
