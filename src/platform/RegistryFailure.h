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

// When a write to the user's settings found a settings file it could not
// understand, that file was set aside under a name of its own and a fresh one
// begun: the message that says where it went, in Japanese, handed out once.
// Empty when nothing was set aside since the last call (always on Windows,
// whose registry is no file of ours).
QString takeSettingsFileNotice();

} // namespace platform
