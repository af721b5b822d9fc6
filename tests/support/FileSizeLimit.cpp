// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileSizeLimit.h"

#include <csignal>

namespace testfiles {

// Lowers the process's soft file size limit until destruction.
FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    // Without this, a write past the limit would end the process instead of failing with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    if (getrlimit(RLIMIT_FSIZE, &m_saved) != 0)
        return;
    rlimit small = m_saved;
    small.rlim_cur = bytes;
    m_set = setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_set)
        setrlimit(RLIMIT_FSIZE, &m_saved);
}

} // namespace testfiles
