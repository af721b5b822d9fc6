// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "HelpWindow.h"

#include <memory>

// The help viewer as the program hands it out: the window is made when help
// is first asked for, so start-up builds no window nobody has opened.
class HelpViewerOnDemand : public platform::HelpViewer {
public:
    explicit HelpViewerOnDemand(platform::MessageBox& messages);
    ~HelpViewerOnDemand() override;

    bool showHelp(const QString& helpFile, int helpCommand) override;

private:
    platform::MessageBox& m_messages;
    std::unique_ptr<HelpWindow> m_window;
};
