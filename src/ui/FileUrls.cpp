// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileUrls.h"

#include "files/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

namespace fileurls {

namespace {

QList<QUrl> urlLines(const QList<QByteArray>& lines)
{
    QList<QUrl> urls;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed(); // also the CR of CRLF line ends
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url(QString::fromUtf8(line));
        if (url.isValid())
            urls.append(url);
    }
    return urls;
}

} // namespace

QString localFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0
        && host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) != 0)
        return {};
    QUrl here = url;
    here.setHost(QString());
    QString path = here.toLocalFile();
    // A URL's path is percent-encoded UTF-8 by convention; a file manager
    // encodes the bytes of a name that is not UTF-8 as they are, which
    // toLocalFile() would turn into U+FFFD, another name.
    const QByteArray bytes = QByteArray::fromPercentEncoding(here.path(QUrl::FullyEncoded).toLatin1());
    if (!QUtf8StringView(bytes).isValidUtf8())
        path = files::fileNameFromBytes(bytes);
    if (path.isEmpty() || QFileInfo(path).isRelative())
        return {};
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QList<QUrl> fromUriList(const QByteArray& bytes)
{
    return urlLines(bytes.split('\n'));
}

QList<QUrl> fromGnomeCopiedFiles(const QByteArray& bytes)
{
    QList<QByteArray> lines = bytes.split('\n');
    const QByteArray operation = lines.isEmpty() ? QByteArray() : lines.takeFirst().trimmed();
    if (operation != "copy" && operation != "cut")
        return {};
    return urlLines(lines);
}

QString nativeAbsolutePath(const QString& path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

} // namespace fileurls
