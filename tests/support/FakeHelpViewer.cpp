// SPDX-License-Identifier: GPL-3.0-or-later
#include "FakeHelpViewer.h"

// Records a request even when the answer will be false.
bool FakeHelpViewer::showHelp(const QString& helpFile, int helpCommand)
{
    m_requests.append({ helpFile, helpCommand });
    return result;
}
