// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace picture {

// The orientation (1 to 8) recorded in a JPEG's APP1 Exif block: `data` is the
// block's payload, starting with "Exif\0\0". Gives 1 (upright as stored) when
// the block is not Exif, has no orientation or is malformed in any way.
int exifOrientation(const unsigned char* data, std::size_t size);

} // namespace picture
