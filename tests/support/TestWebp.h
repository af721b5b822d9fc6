// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

// WebP files made byte by byte, for the tests of the WebP reader and of
// hostile files.
namespace testwebp {

// A RIFF chunk: its four-character code, length, data and padding.
QByteArray chunk(const QByteArray& fourcc, const QByteArray& data);

// A whole file: the RIFF header, "WEBP" and `chunks`.
QByteArray file(const QByteArray& chunks);

// The extended-format header of a canvas of width x height, with `flags`
// (0x02 animation, 0x08 Exif, 0x10 alpha).
QByteArray vp8x(int width, int height, unsigned flags);

// A VP8L chunk of width x height in a few bytes: every prefix code has a
// single symbol, so that no pixel takes a bit (a picture of transparent
// black); `padding` bytes follow, unread.
QByteArray tinyLossless(int width, int height, bool alpha, int padding = 0);

// An animation on a canvas of width x height whose one frame, at its top
// left, is a 1 x 1 lossless picture.
QByteArray animationOfOneDot(int width, int height);

} // namespace testwebp
