// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/PieceMemory.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace files {

namespace {

std::uint64_t pageSize()
{
    static const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// Gives [from, to) of `data` back to the system: untouched pages from now on.
void clear(std::uint8_t* data, std::uint64_t from, std::uint64_t to)
{
    if (to > from)
        ::madvise(data + from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
}

} // namespace

// Anonymous memory the system gives pages to as they are touched.
PieceMemory::PieceMemory(std::uint64_t length)
    : m_length(length)
{
    if (length == 0 || length > std::numeric_limits<std::size_t>::max() / 2)
        return;
    void* p = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE,
        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return;
    m_data = static_cast<std::uint8_t*>(p);
#ifdef MADV_NOHUGEPAGE
    // Pages of 4 KiB, so that a piece given back is given back whole.
    ::madvise(p, static_cast<std::size_t>(length), MADV_NOHUGEPAGE);
#endif
}

PieceMemory::~PieceMemory()
{
    if (m_data)
        ::munmap(m_data, static_cast<std::size_t>(m_length));
}

bool PieceMemory::givesBack()
{
    return true;
}

// Pages given back are first kept as spares, still holding what was read
// into them: the next piece is read into them, moved to its place, which
// saves the kernel clearing new pages for it. Where they were, untouched
// pages stay (Linux 5.7 and later; else new pages are taken).
bool PieceMemory::prepare(std::uint64_t size)
{
#ifdef MREMAP_DONTUNMAP
    const std::uint64_t page = pageSize();
    const std::uint64_t pages = (size + page - 1) / page * page;
    if (m_filled % page != 0 || m_givenBackEnd - m_spareStart < pages
        || m_filled + pages > (m_length + page - 1) / page * page)
        return true;
    if (::mremap(m_data + m_spareStart, static_cast<std::size_t>(pages), static_cast<std::size_t>(pages),
            MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, m_data + m_filled)
        != MAP_FAILED)
        m_spareStart += pages;
#else
    (void)size;
#endif
    return true;
}

void PieceMemory::giveBack(std::uint64_t from, std::uint64_t to, std::uint64_t spare)
{
    const std::uint64_t page = pageSize();
    from = std::max((from + page - 1) / page * page, m_givenBackEnd);
    to = std::min(to, m_filled) / page * page;
    if (to <= from)
        return;
    if (m_givenBackEnd == 0) {
        m_givenBackStart = m_spareStart = from;
    } else if (from > m_givenBackEnd) {
        // Not where the last ended: the spares so far are cleared.
        clear(m_data, m_spareStart, m_givenBackEnd);
        m_spareStart = from;
    }
    m_givenBackEnd = to;
    if (m_givenBackEnd - m_spareStart > spare) {
        const std::uint64_t kept = (m_givenBackEnd - spare) / page * page;
        clear(m_data, m_spareStart, kept);
        m_spareStart = kept;
    }
}

bool PieceMemory::touched() const
{
    if (m_spareStart <= m_givenBackStart)
        return false;
    const std::uint64_t page = pageSize();
    std::vector<unsigned char> resident(static_cast<std::size_t>((m_spareStart - m_givenBackStart) / page));
    if (::mincore(m_data + m_givenBackStart, static_cast<std::size_t>(m_spareStart - m_givenBackStart),
            resident.data())
        != 0)
        return true;
    return std::any_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
}

} // namespace files
