// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StartupEnvironment.h"

namespace platform {

// Names the first of three path variables whose bytes are not valid UTF-8; an unset one passes.
QString pathVariableThatCannotBeUsed()
{
    for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" }) {
        if (!qgetenv(name).isValidUtf8())
            return QString::fromLatin1(name);
    }
    return {};
}

} // namespace platform
