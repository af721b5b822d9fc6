// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HelpViewer.h"

#include <QList>

// A help viewer for tests: records each document and command it is asked to
// show and answers with result (true unless a test sets it).
class FakeHelpViewer : public platform::HelpViewer {
public:
    struct Request {
        QString helpFile;
        int helpCommand = 0;
        bool operator==(const Request& other) const = default;
    };

    bool showHelp(const QString& helpFile, int helpCommand) override;

    const QList<Request>& requests() const { return m_requests; }
    bool result = true;

private:
    QList<Request> m_requests;
};
