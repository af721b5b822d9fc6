// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// The first of HOME, XDG_CONFIG_HOME and XDG_DATA_HOME whose value is not
// valid UTF-8, or an empty string. Such a folder name cannot be held by a
// QString: the program (and Qt's own settings) would write into another
// folder made from the mangled name, so the program refuses to start.
QString pathVariableThatCannotBeUsed();

// The message that says so, naming the variable.
QString pathVariableMessage(const QString& name);

} // namespace platform
