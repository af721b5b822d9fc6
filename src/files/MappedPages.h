// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace files {

// Tells the system that the whole pages of a mapped file within the `size`
// bytes at `data` need not stay in memory: read again, they come back from
// the file. Where the system takes no such advice (Windows), nothing happens.
void releaseMappedPages(const void* data, std::size_t size);

} // namespace files
