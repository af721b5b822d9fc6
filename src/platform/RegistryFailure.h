// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/WindowsApi.h"

#include <QString>

namespace platform {

// For a message after a registry write failed with `result`: where the
// user's settings are kept (the settings file here, the registry key on
// Windows) and why the last write on this thread failed, in Japanese.
struct RegistryFailure {
    QString place;
    QString reason;
};
RegistryFailure describeRegistryFailure(LONG result);

} // namespace platform
