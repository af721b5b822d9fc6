// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

namespace picture {

// Why a picture file was not read, as one Japanese sentence that follows
// "「path」を画像として読み込めませんでした。" in the open-error message.
namespace reason {

QString notAPicture();
QString tooLarge(std::uint64_t width, std::uint64_t height);
QString broken();
QString empty();
QString outOfMemory();
QString notARegularFile(bool folder);
// From the errno of a failed open; EBUSY: another program holds the file.
QString cannotOpen(int error);
// From the number of a failed Windows call that the errno values do not name.
QString cannotOpenSystem(unsigned long windowsError);
// The file opened, but reading it failed part-way.
QString readFailed();

} // namespace reason

// The largest picture read, whatever its format and its memory: at most
// 1,000,000 pixels a side (libpng's own default limit) and 2^32 pixels in all
// (four gigapixels, every JPEG there can be). Past them a file of a few
// kilobytes could keep a reader busy for minutes, a row or a pixel at a time.
constexpr std::uint64_t kMaxPictureSide = 1'000'000;
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t { 1 } << 32;

// Whether a picture of width x height passes those limits.
bool exceedsPictureLimits(std::uint64_t width, std::uint64_t height);

// Whether width x height pixels of `bytesPerPixel` bytes need more than
// `limit` bytes, for any sides (no product is formed, so none overflows).
bool exceedsBytes(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel, std::int64_t limit);

} // namespace picture
