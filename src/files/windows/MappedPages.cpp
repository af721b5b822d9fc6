// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/MappedPages.h"

namespace files {

void releaseMappedPages(const void* data, std::size_t size)
{
    (void)data;
    (void)size;
}

} // namespace files
