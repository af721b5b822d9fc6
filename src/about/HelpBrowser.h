// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QVariant>

// The page area of the help viewer. It reads only local files that lie in
// the help document's folder (or below it): a link or a picture that points
// anywhere else, on the network or elsewhere on the disk, shows nothing and
// opens nothing.
class HelpBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit HelpBrowser(QWidget* parent = nullptr);

    // The folder whose files may be shown. Empty: nothing may be shown.
    void setDocumentFolder(const QString& folder);
    QString documentFolder() const { return m_folder; }

    // True when `url` (absolute, or relative to the page shown) names a file
    // in the document folder.
    bool isAllowed(const QUrl& url) const;

    QVariant loadResource(int type, const QUrl& name) override;

private:
    void followLink(const QUrl& link);
    QUrl resolved(const QUrl& url) const;

    QString m_folder;
};
