// SPDX-License-Identifier: GPL-3.0-or-later
#include "PieceMemory.h"

#include <algorithm>

namespace files {

// Appends the next piece of a file to the memory, never past the reserved length.
bool PieceMemory::fill(QIODevice& device, std::uint64_t size)
{
    size = std::min(size, m_length - m_filled);
    if (!m_data || size == 0 || !prepare(size))
        return false;
    std::uint64_t got = 0;
    while (got < size) {
        const qint64 n
            = device.read(reinterpret_cast<char*>(m_data + m_filled + got), static_cast<qint64>(size - got));
        // End of file and an error both end the piece; bytes already read still count.
        if (n <= 0)
            break;
        got += static_cast<std::uint64_t>(n);
    }
    m_filled += got;
    return got > 0;
}

} // namespace files
