// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StartupEnvironment.h"

namespace platform {

QString pathVariableThatCannotBeUsed()
{
    // Windows keeps the environment in UTF-16: every value fits a QString.
    return {};
}

} // namespace platform
