// SPDX-License-Identifier: GPL-3.0-or-later
#include "HelpViewerOnDemand.h"

HelpViewerOnDemand::HelpViewerOnDemand(platform::MessageBox& messages)
    : m_messages(messages)
{
}

HelpViewerOnDemand::~HelpViewerOnDemand() = default;

bool HelpViewerOnDemand::showHelp(const QString& helpFile, int helpCommand)
{
    if (!m_window) {
        // Closing the help window needs no window to be open.
        if (helpCommand == HelpWindow::kHelpQuit)
            return true;
        m_window = std::make_unique<HelpWindow>(m_messages);
    }
    return m_window->showHelp(helpFile, helpCommand);
}
