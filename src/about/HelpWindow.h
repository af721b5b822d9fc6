// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/HelpViewer.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class HelpBrowser;
class QPushButton;

namespace platform {
class MessageBox;
} // namespace platform

// The program's help viewer: a fixed window that shows the help document
// (HTML, named Tessalo.hlp) with buttons for its contents, back, forward and
// close. One window for the run; showing help again brings it to the front.
// It does not keep the program running once the other windows have closed.
class HelpWindow : public QWidget, public platform::HelpViewer {
    Q_OBJECT
public:
    // The help commands the viewer knows; any other opens the contents.
    static constexpr int kHelpQuit = 2;
    static constexpr int kHelpContents = 3;

    // Looks for help documents in defaultSearchFolders().
    explicit HelpWindow(platform::MessageBox& messages, QWidget* parent = nullptr);
    // Looks for help documents in `searchFolders`, in that order.
    HelpWindow(platform::MessageBox& messages, const QStringList& searchFolders, QWidget* parent = nullptr);

    // Opens `helpFile` at its contents and brings the window up. A relative
    // name is looked for in the search folders. When no readable document is
    // found the window stays as it was, a message says so, and the result is
    // false. kHelpQuit closes the window instead.
    bool showHelp(const QString& helpFile, int helpCommand) override;

    // The full path of `helpFile`, or empty when it is not found.
    QString locate(const QString& helpFile) const;

    // Next to the program (help/, as the build tree has it), the installed
    // data folder beside the program (../share/tessalo), then the desktop's
    // data folders (…/share/tessalo).
    static QStringList defaultSearchFolders();

    HelpBrowser* browser() const { return m_browser; }

private:
    void showContents();

    platform::MessageBox& m_messages;
    QStringList m_searchFolders;
    QString m_documentPath;
    HelpBrowser* m_browser;
    QPushButton* m_contents;
    QPushButton* m_back;
    QPushButton* m_forward;
    QPushButton* m_close;
};
