// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ProcessEnd.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

void endProcessAtOnce(int status)
{
    std::fflush(nullptr);
    // ExitProcess would stop the other threads wherever they are and then
    // run every library's unloading, which may wait for a lock one of them
    // held: TerminateProcess unloads nothing.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    std::_Exit(status); // not reached: the call above ends this thread too
}

} // namespace platform
