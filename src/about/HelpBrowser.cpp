// SPDX-License-Identifier: GPL-3.0-or-later
#include "about/HelpBrowser.h"

#include <QDir>
#include <QFileInfo>

HelpBrowser::HelpBrowser(QWidget* parent)
    : QTextBrowser(parent)
{
    // Links are followed here, after the check, never handed to the desktop.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    connect(this, &QTextBrowser::anchorClicked, this, &HelpBrowser::followLink);
}

void HelpBrowser::setDocumentFolder(const QString& folder)
{
    m_folder = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

QUrl HelpBrowser::resolved(const QUrl& url) const
{
    if (url.isRelative() && source().isValid())
        return source().resolved(url);
    return url;
}

bool HelpBrowser::isAllowed(const QUrl& url) const
{
    if (m_folder.isEmpty())
        return false;
    const QUrl absolute = resolved(url);
    if (!absolute.isLocalFile())
        return false;
    // Symbolic links and ".." are resolved first, so the test is on the file
    // that would really be read.
    const QString path = QFileInfo(absolute.toLocalFile()).canonicalFilePath();
    if (path.isEmpty())
        return false;
    return path.startsWith(m_folder + QLatin1Char('/'));
}

QVariant HelpBrowser::loadResource(int type, const QUrl& name)
{
    if (!isAllowed(name))
        return {};
    return QTextBrowser::loadResource(type, resolved(name));
}

void HelpBrowser::followLink(const QUrl& link)
{
    // A link to a place on the page shown.
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        QUrl target = source();
        target.setFragment(link.fragment());
        setSource(target, QTextDocument::HtmlResource);
        return;
    }
    if (isAllowed(link))
        setSource(resolved(link), QTextDocument::HtmlResource);
}
