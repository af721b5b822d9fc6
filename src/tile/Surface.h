// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "Raster.h"

namespace tile {

// A picture surface: an outer size in whole pixels, an optional border, an
// inner drawing area with its own units (ScaleWidth x ScaleHeight, one unit per
// pixel unless set), a background colour and a persistent image that keeps
// everything drawn or assigned.
//
// Sizes are accepted as fractional values and end as whole pixels (halves to
// the even number), never below one pixel, so no surface is ever empty.
class Surface {
public:
    Surface(float outerWidth, float outerHeight, int border, Pixel background);

    // Outer size, in whole pixels. Setting it resets the inner units to one per
    // pixel and keeps the image's top-left part (new area shows the background).
    float width() const { return static_cast<float>(m_outerWidth); }
    float height() const { return static_cast<float>(m_outerHeight); }
    void setWidth(float width);
    void setHeight(float height);

    int border() const { return m_border; }

    // The inner area in pixels (outer size less the border on both sides).
    int innerPixelWidth() const;
    int innerPixelHeight() const;

    // The inner area in its own units. Setting a scale makes the inner area span
    // exactly that many units; values at or below zero are ignored.
    float ScaleWidth() const { return m_scaleWidth; }
    float ScaleHeight() const { return m_scaleHeight; }
    void setScaleWidth(float units);
    void setScaleHeight(float units);

    Pixel background() const { return m_background; }
    void setBackground(Pixel background);

    // Assigns the empty picture: the image becomes the background colour.
    void Clear();

    // Assigns a loaded picture. The surface takes the picture's size (its true
    // size, even when the pixels are a reduced copy); transparent pixels show
    // the background colour.
    void assignPicture(const Picture& picture);

    // The persistent image, at the resolution it is held in. For a surface that
    // holds a reduced picture this is smaller than the inner area; use
    // innerImage() for the inner area at one pixel per pixel.
    const Raster& Image() const { return m_image; }

    // The inner area at its own size in pixels: what a save writes.
    Raster innerImage() const;

    // Draws the whole of `source` at (x1, y1) at its own size.
    void PaintPicture(const Surface& source, float x1, float y1);
    // Draws the whole of `source` into w1 x h1 at (x1, y1). A negative w1 mirrors
    // left-right and makes x1 the rightmost column; a negative h1 mirrors
    // top-bottom and makes y1 the bottom row. Units are this surface's.
    void PaintPicture(const Surface& source, float x1, float y1, float w1, float h1);
    // As above, taking the rectangle (x2, y2, w2, h2) of `source`, in its units.
    void PaintPicture(const Surface& source, float x1, float y1, float w1, float h1, float x2, float y2,
        float w2, float h2);

private:
    void resize(int outerWidth, int outerHeight);
    void materialize();
    double pixelsPerUnitX() const;
    double pixelsPerUnitY() const;

    int m_outerWidth = 1;
    int m_outerHeight = 1;
    int m_border = 0;
    float m_scaleWidth = 1;
    float m_scaleHeight = 1;
    Pixel m_background = rgb(0, 0, 0);
    // Empty means "all background"; otherwise either the inner area at one pixel
    // per pixel, or an assigned picture at its own (possibly reduced) resolution.
    Raster m_image;
};

// Whole pixels for a fractional size: halves to the even number, at least 1.
int wholePixels(float size);

} // namespace tile
