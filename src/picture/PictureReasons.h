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

// Whether width x height pixels of `bytesPerPixel` bytes need more than
// `limit` bytes, for any sides (no product is formed, so none overflows).
bool exceedsBytes(std::uint64_t width, std::uint64_t height, std::uint64_t bytesPerPixel, std::int64_t limit);

} // namespace picture
