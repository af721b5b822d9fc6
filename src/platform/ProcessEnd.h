// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// Ends the process at once with `status`, after flushing the standard
// streams, without running destructors, exit handlers or (on Windows) the
// libraries' unloading. For leaving while a thread of the program is still
// inside a decoder that cannot be stopped: the application's and the
// libraries' static objects would otherwise be torn down under it. Every
// file the program writes is complete on the disk before this can run (each
// is replaced whole), and the system closes what is left open.
[[noreturn]] void endProcessAtOnce(int status);

} // namespace platform
