// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/MappedPages.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace files {

// Advises the kernel to drop the whole pages inside a byte range.
void releaseMappedPages(const void* data, std::size_t size)
{
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto* bytes = static_cast<unsigned char*>(const_cast<void*>(data));
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // Start rounds up and end rounds down, sparing partly covered pages: with 4096-byte pages,
    // 5000 to 13000 becomes 8192 to 12288.
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + size) & ~(page - 1);
    if (last > first)
        ::madvise(bytes + (first - start), last - first, MADV_DONTNEED);
}

} // namespace files
