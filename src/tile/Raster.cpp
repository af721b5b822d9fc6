// SPDX-License-Identifier: GPL-3.0-or-later
#include "Raster.h"

#include <algorithm>
#include <cstring>

namespace tile {

Raster::Raster(int width, int height, Pixel fillWith)
{
    if (width <= 0 || height <= 0)
        return;
    // Widened before multiplying: 50000 by 50000 pixels would overflow an int.
    const auto count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::shared_ptr<Pixel[]> memory(new Pixel[count]);
    m_width = width;
    m_height = height;
    m_stride = width;
    m_data = memory.get();
    m_owner = std::move(memory);
    fill(fillWith);
}

// Null data gives an empty raster whatever the size passed.
Raster::Raster(int width, int height, std::ptrdiff_t strideInPixels, Pixel* data, std::shared_ptr<void> owner)
    : m_width(data ? std::max(width, 0) : 0)
    , m_height(data ? std::max(height, 0) : 0)
    , m_stride(strideInPixels)
    , m_data(data)
    , m_owner(std::move(owner))
{
}

void Raster::detach()
{
    // A raster wrapped without an owner has a use count of 0, so it counts as detached and is
    // written in place.
    if (isEmpty() || isDetached())
        return;
    Raster copy(m_width, m_height);
    // Row by row, since the copy is packed while this stride may be wider.
    for (int y = 0; y < m_height; ++y)
        std::memcpy(copy.row(y), row(y), static_cast<std::size_t>(m_width) * sizeof(Pixel));
    // The new raster starts without the flag, so it is carried over before the move replaces this
    // one.
    copy.m_hasAlpha = m_hasAlpha;
    *this = std::move(copy);
}

void Raster::fill(Pixel p)
{
    for (int y = 0; y < m_height; ++y)
        std::fill_n(row(y), m_width, p);
}

// Stride and the hasAlpha flag are not compared, only size and pixel words.
bool Raster::operator==(const Raster& other) const
{
    if (m_width != other.m_width || m_height != other.m_height)
        return false;
    for (int y = 0; y < m_height; ++y) {
        if (!std::equal(row(y), row(y) + m_width, other.row(y)))
            return false;
    }
    return true;
}

} // namespace tile
