// SPDX-License-Identifier: GPL-3.0-or-later
#include "ExifOrientation.h"

#include <cstdint>
#include <cstring>

namespace picture {

namespace {
// Finds the orientation entry in the first directory of the TIFF structure inside an Exif block.
// exifOrientation skips the prefix, readByteOrder settles the endianness that u16 and u32 then
// depend on, and has guards the reads at offsets taken from the data. Any failed check ends in 1.
constexpr unsigned kOrientationTag = 0x0112;
constexpr unsigned kShortType = 3;
constexpr std::size_t kExifHeader = 6; // "Exif\0\0"
constexpr std::size_t kEntrySize = 12;

// Reads the TIFF structure after the Exif header, bounds-checked throughout.
class TiffReader {
public:
    TiffReader(const unsigned char* data, std::size_t size)
        : m_data(data)
        , m_size(size)
    {
    }

    bool readByteOrder()
    {
        if (m_size < 8)
            return false;
        if (m_data[0] == 'I' && m_data[1] == 'I')
            m_bigEndian = false;
        else if (m_data[0] == 'M' && m_data[1] == 'M')
            m_bigEndian = true;
        else
            return false;
        return u16(2) == 42;
    }

    bool has(std::size_t offset, std::size_t length) const
    {
        // Subtracting, once offset is known to fit, keeps a huge offset from wrapping the sum
        // round to a small one.
        return offset <= m_size && length <= m_size - offset;
    }

    unsigned u16(std::size_t offset) const
    {
        const unsigned a = m_data[offset], b = m_data[offset + 1];
        return m_bigEndian ? (a << 8 | b) : (b << 8 | a);
    }

    std::uint32_t u32(std::size_t offset) const
    {
        const std::uint32_t hi = u16(offset), lo = u16(offset + 2);
        return m_bigEndian ? (hi << 16 | lo) : (lo << 16 | hi);
    }

private:
    const unsigned char* m_data;
    std::size_t m_size;
    bool m_bigEndian = false;
};
} // namespace

int exifOrientation(const unsigned char* data, std::size_t size)
{
    if (!data || size < kExifHeader || std::memcmp(data, "Exif\0\0", kExifHeader) != 0)
        return 1;
    TiffReader tiff(data + kExifHeader, size - kExifHeader);
    if (!tiff.readByteOrder())
        return 1;
    const std::uint32_t ifd = tiff.u32(4);
    if (!tiff.has(ifd, 2))
        return 1;
    const unsigned count = tiff.u16(ifd);
    for (unsigned i = 0; i < count; ++i) {
        // Entries follow the two-byte count: with ifd 8, entry 1 starts at 8 + 2 + 12 = 22.
        const std::size_t entry = ifd + 2 + std::size_t { i } * kEntrySize;
        if (!tiff.has(entry, kEntrySize))
            return 1;
        if (tiff.u16(entry) != kOrientationTag)
            continue;
        if (tiff.u16(entry + 2) != kShortType || tiff.u32(entry + 4) < 1)
            return 1;
        // A SHORT fills the first two bytes of the four-byte value field in either byte order:
        // big-endian 00 06 00 00 gives 6, where u32 would give 0x60000.
        const unsigned value = tiff.u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

} // namespace picture
