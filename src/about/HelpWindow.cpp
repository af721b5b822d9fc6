// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/HelpWindow.h"

#include "about/HelpBrowser.h"
#include "platform/JapaneseFonts.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// showHelp also passes this caption to the message box when a document is not found.
const QString kCaption = QStringLiteral("「Tessalo」ﾍﾙﾌﾟ");
const QString kContentsAnchor = QStringLiteral("contents");

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The folder list is taken once, here; later searches use that copy.
HelpWindow::HelpWindow(platform::MessageBox& messages, QWidget* parent)
    : HelpWindow(messages, defaultSearchFolders(), parent)
{
}

// Qt::Window makes this a top-level window even when it has a parent. CustomizeWindowHint switches
// off the default title bar hints, so the ones listed after it decide what appears: a title, a
// system menu and a close button, with no minimise or maximise button.
HelpWindow::HelpWindow(platform::MessageBox& messages, const QStringList& searchFolders, QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint)
    , m_messages(messages)
    , m_searchFolders(searchFolders)
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(kCaption);
    setWindowIcon(QApplication::windowIcon());
    // Like the help of other programs it goes when the program goes: an open
    // help window alone does not keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);

    setFont(platform::proportionalGothicFont(10));

    m_contents = makeButton(this, "cmdContents", QStringLiteral("目次(&C)"));
    m_back = makeButton(this, "cmdBack", QStringLiteral("戻る(&B)"));
    m_forward = makeButton(this, "cmdForward", QStringLiteral("進む(&F)"));
    m_close = makeButton(this, "cmdClose", QStringLiteral("閉じる"));
    // Nothing has been visited yet. From here on the browser's backwardAvailable and
    // forwardAvailable signals, connected below, switch these two buttons.
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    m_browser = new HelpBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_contents);
    buttons->addWidget(m_back);
    buttons->addWidget(m_forward);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(buttons);
    // The stretch factor gives the browser all the height the button row leaves.
    layout->addWidget(m_browser, 1);

    connect(m_contents, &QPushButton::clicked, this, &HelpWindow::showContents);
    connect(m_back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
    // WA_DeleteOnClose is not set, so closing merely hides the window: the document and its
    // history are still there when showHelp brings it up again.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QWidget::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QWidget::setEnabled);
    // A QShortcut works throughout its window by default, so Esc closes the window even while the
    // browser has the keyboard focus.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    auto* back = new QShortcut(QKeySequence::Back, this);
    connect(back, &QShortcut::activated, m_browser, &QTextBrowser::backward);
    auto* forward = new QShortcut(QKeySequence::Forward, this);
    connect(forward, &QShortcut::activated, m_browser, &QTextBrowser::forward);

    setFixedSize(620, 480);
}

// The first two folders are listed whether or not they exist, while locateAll returns existing
// ones. The order matters, as locate takes the first match.
QStringList HelpWindow::defaultSearchFolders()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    // cleanPath resolves the "..": for a program in /usr/bin the second entry becomes
    // /usr/share/tessalo, not /usr/bin/../share/tessalo. The duplicate check below compares plain
    // text and would miss the longer spelling.
    QStringList folders { programFolder.filePath(QStringLiteral("help")),
        QDir::cleanPath(programFolder.filePath(QStringLiteral("../share/tessalo"))) };
    const QStringList dataFolders = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("tessalo"), QStandardPaths::LocateDirectory);
    for (const QString& folder : dataFolders) {
        if (!folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

QString HelpWindow::locate(const QString& helpFile) const
{
    if (helpFile.isEmpty())
        return {};
    // A directory or an unreadable file does not count as found, so the search goes on to the next
    // folder.
    const auto readable = [](const QString& path) {
        const QFileInfo info(path);
        return info.isFile() && info.isReadable();
    };
    // An absolute name is tried as it stands, and the search folders are not used as a fallback.
    if (QFileInfo(helpFile).isAbsolute())
        return readable(helpFile) ? QFileInfo(helpFile).absoluteFilePath() : QString();
    for (const QString& folder : m_searchFolders) {
        const QString path = QDir(folder).filePath(helpFile);
        if (readable(path))
            return QFileInfo(path).absoluteFilePath();
    }
    return {};
}

bool HelpWindow::showHelp(const QString& helpFile, int helpCommand)
{
    // Handled before the file is looked for, so help can be closed even when the document is
    // missing.
    if (helpCommand == kHelpQuit) {
        close();
        return true;
    }
    const QString path = locate(helpFile);
    if (path.isEmpty()) {
        m_messages.show(
            QStringLiteral("ヘルプ ファイル「%1」が見つかりません").arg(QFileInfo(helpFile).fileName()),
            kCaption);
        return false;
    }
    // locate returns absolute paths, so comparing text is enough to notice another document.
    // Asking for the same one again skips this block and keeps the pages visited so far.
    if (path != m_documentPath) {
        m_documentPath = path;
        m_browser->setDocumentFolder(QFileInfo(path).absolutePath());
        m_browser->clearHistory();
    }
    // Shown first: a hidden page would scroll to its anchor only once shown.
    show();
    showContents();
    // show() does nothing for a window that is already visible, so one lying behind others has to
    // be raised and activated explicitly.
    raise();
    activateWindow();
    return true;
}

void HelpWindow::showContents()
{
    // Until showHelp has found a document there is no page to open.
    if (m_documentPath.isEmpty())
        return;
    // fromLocalFile treats the whole path as a path, so a "#" in a folder name is not mistaken for
    // the start of the fragment set next.
    QUrl contents = QUrl::fromLocalFile(m_documentPath);
    contents.setFragment(kContentsAnchor);
    // With the type stated, the document is read as HTML whatever its file name ends in.
    m_browser->setSource(contents, QTextDocument::HtmlResource);
    // The contents open the document: show it from its very top, margin
    // included, rather than from the anchor's line.
    m_browser->verticalScrollBar()->setValue(0);
    m_browser->horizontalScrollBar()->setValue(0);
}
