// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessMemory.h"

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace testmemory {

// Asks getrusage for the peak, which Linux gives in kilobytes; it never falls when memory is
// freed.
long peakResidentKiB()
{
#ifdef Q_OS_LINUX
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#else
    return 0;
#endif
}

} // namespace testmemory
