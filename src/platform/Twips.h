// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

namespace platform {

// The windows are laid out in twips, the unit of the Windows forms they
// come from: 15 to a pixel at 96 dots per inch.
constexpr int kTwipsPerPixel = 15;

// A length in twips as whole pixels, rounded to the nearest.
constexpr int px(int twips)
{
    return (twips + kTwipsPerPixel / 2) / kTwipsPerPixel;
}

// A rectangle given in twips, in pixels.
inline QRect twipsRect(int left, int top, int width, int height)
{
    return { px(left), px(top), px(width), px(height) };
}

} // namespace platform
