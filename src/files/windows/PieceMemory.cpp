// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/PieceMemory.h"

#include <limits>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace files {

// Reserved address space, committed a piece at a time as it is filled;
// nothing is given back before the end.
PieceMemory::PieceMemory(std::uint64_t length)
    : m_length(length)
{
    if (length == 0 || length > std::numeric_limits<std::size_t>::max() / 2)
        return;
    m_data = static_cast<std::uint8_t*>(
        ::VirtualAlloc(nullptr, static_cast<SIZE_T>(length), MEM_RESERVE, PAGE_READWRITE));
}

PieceMemory::~PieceMemory()
{
    if (m_data)
        ::VirtualFree(m_data, 0, MEM_RELEASE);
}

bool PieceMemory::givesBack()
{
    return false;
}

bool PieceMemory::prepare(std::uint64_t size)
{
    return ::VirtualAlloc(m_data + m_filled, static_cast<SIZE_T>(size), MEM_COMMIT, PAGE_READWRITE)
        != nullptr;
}

void PieceMemory::giveBack(std::uint64_t, std::uint64_t, std::uint64_t)
{
}

bool PieceMemory::touched() const
{
    return false;
}

} // namespace files
