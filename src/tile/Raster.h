// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tile {

// One pixel as 0xAARRGGBB in a native 32-bit word: the same layout as
// QImage::Format_RGB32 / Format_ARGB32, so a decoded picture can be handed
// over without copying.
using Pixel = std::uint32_t;

constexpr Pixel rgb(int r, int g, int b)
{
    return 0xFF000000u | (static_cast<Pixel>(r & 0xFF) << 16) | (static_cast<Pixel>(g & 0xFF) << 8)
        | static_cast<Pixel>(b & 0xFF);
}
constexpr int redOf(Pixel p)
{
    return static_cast<int>((p >> 16) & 0xFF);
}
constexpr int greenOf(Pixel p)
{
    return static_cast<int>((p >> 8) & 0xFF);
}
constexpr int blueOf(Pixel p)
{
    return static_cast<int>(p & 0xFF);
}
constexpr int alphaOf(Pixel p)
{
    return static_cast<int>(p >> 24);
}

// A rectangle of pixels, shared on copy. The memory may belong to someone
// else (a decoder's buffer kept alive through `owner`); writers call detach()
// first, which copies only when the buffer is shared.
class Raster {
public:
    Raster() = default;

    // A new raster filled with `fill`. Width and height below 1 give an empty raster.
    Raster(int width, int height, Pixel fill = rgb(0, 0, 0));

    // Wraps pixels owned elsewhere. `strideInPixels` is the distance between rows.
    // `owner` keeps the memory alive for as long as any copy of the raster lives.
    Raster(int width, int height, std::ptrdiff_t strideInPixels, Pixel* data, std::shared_ptr<void> owner);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_width <= 0 || m_height <= 0; }
    std::ptrdiff_t stride() const { return m_stride; }

    const Pixel* row(int y) const { return m_data + y * m_stride; }
    Pixel* row(int y) { return m_data + y * m_stride; }
    Pixel pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, Pixel p) { row(y)[x] = p; }

    // Makes this raster the only user of its memory (copies when shared).
    void detach();
    bool isDetached() const { return m_owner.use_count() <= 1; }

    void fill(Pixel p);

    // A raster whose pixels came with an alpha channel (a GIF with transparency,
    // a clipboard image). Surface composites such pixels over its background.
    bool hasAlpha() const { return m_hasAlpha; }
    void setHasAlpha(bool hasAlpha) { m_hasAlpha = hasAlpha; }

    bool operator==(const Raster& other) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::ptrdiff_t m_stride = 0;
    Pixel* m_data = nullptr;
    std::shared_ptr<void> m_owner;
    bool m_hasAlpha = false;
};

// A picture as it enters the program: its own width and height, and its pixels.
// The pixels may be a reduced copy (a JPEG decoded at 1/2, 1/4 or 1/8 scale);
// width and height are always the picture's true, upright size.
struct Picture {
    int width = 0;
    int height = 0;
    Raster pixels;

    bool isValid() const { return width > 0 && height > 0 && !pixels.isEmpty(); }
};

} // namespace tile
