// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// Opens a help document. CommonDialog::ShowHelp reaches the help viewer
// through this interface, so the platform layer needs no window of its own.
class HelpViewer {
public:
    virtual ~HelpViewer() = default;
    // Opens `helpFile` (a name such as "Tessalo.hlp", looked up where the
    // program's data is installed) at the page that `helpCommand` asks for
    // (3: the contents). Returns false when the document cannot be shown; the
    // viewer has then told the user why.
    virtual bool showHelp(const QString& helpFile, int helpCommand) = 0;
};

} // namespace platform
