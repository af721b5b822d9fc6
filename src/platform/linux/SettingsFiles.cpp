// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsFiles.h"

#include "files/FileNames.h"
#include "files/RegularFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads whole regular files up to a size limit and creates chains of folders, using system calls
// directly so that the exact errno can be reported. Both functions fill the failure only when the
// caller passes one, and their return value alone tells success. For a folder that cannot be made,
// the reason usually names the folder above it, where creation was refused.
QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

bool isNameProblem(int error)
{
    return error == ENAMETOOLONG || error == EINVAL || error == EILSEQ;
}

} // namespace

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, files::FileFailure* failure)
{
    QFile file;
    if (!files::openRegularFile(file, path, failure))
        return std::nullopt;
    const int fd = file.handle();
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        if (failure)
            *failure = { files::FileFailure::Kind::System, errno, path };
        return std::nullopt;
    }
    // Checked before the buffer is allocated; a file of exactly maxBytes is accepted.
    if (st.st_size > maxBytes) {
        if (failure)
            *failure = { files::FileFailure::Kind::TooLargeToRead, EFBIG, path, maxBytes };
        return std::nullopt;
    }
    QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    // One read may return fewer bytes than asked, so the loop goes on from where the last one
    // stopped.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (failure)
                *failure = { files::FileFailure::Kind::System, errno, path };
            return std::nullopt;
        }
        // The file became shorter after fstat; the unfilled, uninitialized tail is cut off below.
        if (n == 0)
            break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

bool makeFolders(const QString& path, files::FileFailure* failure)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString walked;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // For "/home/a/b" this tries "/home", "/home/a" and "/home/a/b" in turn, so each parent
        // exists before its child.
        walked += QLatin1Char('/') + part;
        const QByteArray name = files::fileNameBytes(walked);
        struct stat st { };
        if (::stat(name.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            if (failure)
                *failure = { files::FileFailure::Kind::NotFolder, ENOTDIR, walked };
            return false;
        }
        // Another process may make the folder between the two calls. EEXIST is therefore no
        // failure if a second stat finds a folder.
        if (::mkdir(name.constData(), 0777) == 0 || errno == EEXIST) {
            if (::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
        }
        if (failure) {
            // Saved before building the paths, which could change errno.
            const int error = errno;
            *failure = { files::FileFailure::Kind::System, error, folderOf(walked) };
            if (isNameProblem(error))
                failure->path = walked;
            else if (error == ENOENT) // /proc and the like take no folders either
                *failure = { files::FileFailure::Kind::CannotCreateHere, error, folderOf(walked) };
        }
        return false;
    }
    return true;
}

} // namespace platform
