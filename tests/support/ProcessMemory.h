// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How much memory this test program has taken.
namespace testmemory {

// The largest number of kilobytes this process has ever had resident; 0
// where the system does not say (Windows).
long peakResidentKiB();

} // namespace testmemory
