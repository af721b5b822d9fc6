// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessEnd.h"

#include <cstdio>
#include <unistd.h>

namespace platform {

// Flushes every open output stream, then ends the process without running exit handlers.
void endProcessAtOnce(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace platform
