// SPDX-License-Identifier: GPL-3.0-or-later
#include "TileEngine.h"

#include <cmath>

namespace tile {

namespace {
// Design sizes in pixels: 735, 375 and 1500 twips at 15 twips a pixel.
constexpr float kLoadDesignSize = 49;
constexpr float kBackDesignSize = 25;
constexpr float kMainDesignSize = 100;

// The whole part of a double (the values here are never negative).
double wholePart(double value)
{
    return std::floor(value);
}

float roundHalfEven(float value)
{
    return static_cast<float>(std::nearbyint(static_cast<double>(value)));
}
} // namespace

FitSize fitTileSource(float W, float H, float previousWidth, float previousHeight)
{
    const double limit = TileEngine::kFitLimit;
    const double w = W;
    const double h = H;
    if (W > TileEngine::kFitLimit && H > W) // tall: the width keeps its fraction
        return { static_cast<float>(limit / h * w), TileEngine::kFitLimit, false };
    if (W > TileEngine::kFitLimit) // wide or square
        return { TileEngine::kFitLimit, static_cast<float>(wholePart(limit / w * h)), false };
    if (H > TileEngine::kFitLimit) // tall, already narrow
        return { static_cast<float>(wholePart(limit / h * w)), TileEngine::kFitLimit, false };
    if (roundHalfEven(W) != 0) // small: not scaled
        return { W, H, false };
    return { previousWidth, previousHeight, true };
}

TileEngine::TileEngine()
    : TileEngine(Colours {})
{
}

TileEngine::TileEngine(const Colours& colours)
    : m_picLoad(kLoadDesignSize, kLoadDesignSize, 0, colours.windowBackground)
    , m_picBack(kBackDesignSize, kBackDesignSize, 0, colours.activeBorder)
    , m_picMain(kMainDesignSize, kMainDesignSize, kMainBorder, colours.buttonFace)
{
}

FitSize TileEngine::FitTileSource()
{
    const FitSize fit = fitTileSource(
        m_picLoad.ScaleWidth(), m_picLoad.ScaleHeight(), m_picBack.width(), m_picBack.height());
    if (!fit.keepsPrevious) {
        m_picBack.setHeight(fit.height);
        m_picBack.setWidth(fit.width);
    }
    return fit;
}

TileSize TileEngine::ImportPicture()
{
    m_picMain.setWidth(m_picBack.width() * 2 + 2 * kMainBorder);
    m_picMain.setHeight(m_picBack.height() * 2 + 2 * kMainBorder);
    m_picBack.Clear();
    m_picBack.PaintPicture(m_picLoad, 0, 0, m_picBack.width(), m_picBack.height(), 0, 0,
        m_picLoad.ScaleWidth(), m_picLoad.ScaleHeight());
    m_picMain.Clear();
    m_picMain.PaintPicture(m_picBack, 0, 0, m_picBack.width(), m_picBack.height(), 0, 0,
        m_picBack.ScaleWidth(), m_picBack.ScaleHeight());
    // From here nothing reads picLoad's pixels (undo is off until a
    // half-scale, which replaces them), and the picture may be hundreds of
    // megabytes: picLoad keeps its size and the picture at the tile source's
    // resolution only, so the decoded picture is freed.
    m_picLoad.assignPicture(
        Picture { m_picLoad.innerPixelWidth(), m_picLoad.innerPixelHeight(), m_picBack.Image() });
    return tileSize();
}

void TileEngine::PaintMirrored(float w, float h)
{
    m_picMain.PaintPicture(m_picBack, 0, 0, w, h);
    m_picMain.PaintPicture(m_picBack, 2 * w - 1, 0, -w, h);
    m_picMain.PaintPicture(m_picBack, 0, 2 * h - 1, w, -h);
    m_picMain.PaintPicture(m_picBack, 2 * w - 1, 2 * h - 1, -w, -h);
}

void TileEngine::Kaleidoscope()
{
    PaintMirrored(roundHalfEven(m_picBack.ScaleWidth()), roundHalfEven(m_picBack.ScaleHeight()));
}

TileSize TileEngine::HalfScale()
{
    m_picLoad.setHeight(m_picMain.ScaleHeight());
    m_picLoad.setWidth(m_picMain.ScaleWidth());
    m_picLoad.Clear();
    m_picLoad.PaintPicture(m_picMain, 0, 0);
    FitTileSource();
    m_picBack.Clear();
    m_picBack.PaintPicture(m_picLoad, 0, 0, m_picBack.width(), m_picBack.height(), 0, 0,
        m_picLoad.ScaleWidth(), m_picLoad.ScaleHeight());
    m_picMain.Clear();
    // The halves stay unrounded, as in the size change: for an odd size the
    // mirrored quarters share the centre column (row) and no seam appears.
    PaintMirrored(m_picMain.ScaleWidth() / 2, m_picMain.ScaleHeight() / 2);
    return tileSize();
}

void TileEngine::Undo()
{
    m_picMain.Clear();
    m_picMain.PaintPicture(m_picLoad, 0, 0, m_picLoad.width(), m_picLoad.height(), 0, 0,
        m_picLoad.ScaleWidth(), m_picLoad.ScaleHeight());
}

TileSize TileEngine::SizeChange(float W, float H)
{
    m_picMain.setHeight(H + 2 * kMainBorder);
    m_picMain.setWidth(W + 2 * kMainBorder);
    m_picMain.setScaleHeight(H);
    m_picMain.setScaleWidth(W);
    const float hw = m_picMain.ScaleWidth() / 2;
    const float hh = m_picMain.ScaleHeight() / 2;
    m_picMain.Clear();
    PaintMirrored(hw, hh);
    return tileSize();
}

TileSize TileEngine::tileSize() const
{
    return { m_picMain.ScaleWidth(), m_picMain.ScaleHeight() };
}

} // namespace tile
