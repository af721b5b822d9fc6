// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// File URLs as file managers hand them over: in a drag, on the clipboard
// after "Copy", on a launcher's command line.
namespace fileurls {

// The local file `url` names, as a full path with native separators; empty
// for a URL of another scheme, of another host, or with a relative path.
// "localhost" and this machine's name count as local hosts. A name whose
// bytes are not UTF-8 is kept whole (files::fileNameFromBytes).
QString localFile(const QUrl& url);

// The URLs of a text/uri-list: one a line, lines starting with '#' are
// comments.
QList<QUrl> fromUriList(const QByteArray& bytes);

// The URLs of x-special/gnome-copied-files: "copy" or "cut" on the first
// line, then one URL a line. Nothing when the first line is neither.
QList<QUrl> fromGnomeCopiedFiles(const QByteArray& bytes);

// A path as the program names a file everywhere: full, cleaned, with native
// separators. A relative path is taken from the current folder.
QString nativeAbsolutePath(const QString& path);

} // namespace fileurls
