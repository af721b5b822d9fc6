// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/ReplacingFile.h"

#include "files/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

int descriptor(std::intptr_t file)
{
    return static_cast<int>(file);
}

QString shown(const QByteArray& path)
{
    return QDir::toNativeSeparators(fileNameFromBytes(path));
}

QString folderOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

bool isNameProblem(int error)
{
    return error == ENAMETOOLONG || error == EINVAL || error == EILSEQ;
}

// Why a file could not be made in `folder` when the call said ENOENT or
// ENOTDIR: the first folder on the way that is missing or not a folder, or
// a folder that exists and still takes no new files (/proc, /sys).
FileFailure folderFailure(const QString& folder, int error)
{
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    QString walked;
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        walked += QLatin1Char('/') + part;
        struct stat st { };
        if (::stat(fileNameBytes(walked).constData(), &st) != 0)
            return { FileFailure::Kind::FolderMissing, errno, walked };
        if (!S_ISDIR(st.st_mode))
            return { FileFailure::Kind::NotFolder, ENOTDIR, walked };
    }
    return { FileFailure::Kind::CannotCreateHere, error, absolute };
}

bool writeAll(int fd, const char* data, qsizetype size, int* error)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = errno;
            return false;
        }
        if (n == 0) {
            *error = EIO;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

bool ReplacingFile::open()
{
    if (m_path.isEmpty())
        return fail(FileFailure::Kind::System, ENOENT, m_path);
    m_target = fileNameBytes(QFileInfo(m_path).absoluteFilePath());
    struct stat st { };
    bool exists = false;
    if (::lstat(m_target.constData(), &st) == 0) {
        exists = true;
        if (S_ISLNK(st.st_mode)) {
            // Replace what the link points to, so that the link (a dotfile
            // manager's, say) stays a link.
            char* resolved = ::realpath(m_target.constData(), nullptr);
            if (!resolved) {
                if (errno == ENOENT)
                    return fail(FileFailure::Kind::DanglingLink, ENOENT, m_path);
                return fail(FileFailure::Kind::System, errno, m_path);
            }
            m_target = resolved;
            std::free(resolved);
            if (::stat(m_target.constData(), &st) != 0)
                return fail(FileFailure::Kind::System, errno, shown(m_target));
        }
        if (!S_ISREG(st.st_mode))
            return fail(FileFailure::Kind::NotRegular, 0, fileNameFromBytes(m_target));
    } else if (errno != ENOENT) {
        return fail(errno == ENOTDIR ? FileFailure::Kind::NotFolder : FileFailure::Kind::System, errno,
            errno == ENOTDIR ? folderFailure(folderOf(m_path), ENOTDIR).path : m_path);
    }

    const QString target = fileNameFromBytes(m_target);
    const QString folder = folderOf(target);
    // A new name each try; O_EXCL never opens someone else's file. The name
    // is short whatever the target's: a target whose name is as long as the
    // system allows still has a temporary file beside it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray suffix
            = QByteArray::number(QRandomGenerator::global()->generate64(), 36).rightJustified(13, '0');
        const QByteArray name = fileNameBytes(folder) + "/.tessalo-" + suffix + ".tmp";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd >= 0) {
            m_file = fd;
            m_temporary = name;
            // A replaced file keeps who may read it.
            if (exists)
                (void)::fchmod(fd, st.st_mode & 07777);
            return true;
        }
        const int error = errno;
        if (error == EEXIST || error == EINTR)
            continue;
        if (error == ENOENT || error == ENOTDIR) {
            FileFailure why = folderFailure(folder, error);
            return fail(why.kind, why.error, why.path);
        }
        if (isNameProblem(error))
            return fail(FileFailure::Kind::System, error, target);
        return fail(FileFailure::Kind::System, error, folder);
    }
    return fail(FileFailure::Kind::System, EEXIST, folder);
}

bool ReplacingFile::write(const char* data, qsizetype size)
{
    if (m_file == kNoFile)
        return false;
    int error = 0;
    if (!writeAll(descriptor(m_file), data, size, &error))
        return fail(FileFailure::Kind::System, error, fileNameFromBytes(m_target));
    return true;
}

bool ReplacingFile::finish()
{
    if (m_finished)
        return true;
    if (m_file == kNoFile)
        return false;
    const QString target = fileNameFromBytes(m_target);
    // The data is on the disk before the name points at it: a crash leaves
    // the old file or the new one, never an empty one.
    if (::fsync(descriptor(m_file)) != 0 && errno != EINVAL && errno != EROFS)
        return fail(FileFailure::Kind::System, errno, target);
    const int fd = descriptor(m_file);
    m_file = kNoFile;
    if (::close(fd) != 0 && errno != EINTR) {
        const int error = errno;
        return fail(FileFailure::Kind::System, error, target);
    }
    m_finished = true;
    return true;
}

bool ReplacingFile::commit()
{
    if (!finish())
        return false;
    m_finished = false;
    const QString target = fileNameFromBytes(m_target);
    // What stands at the target may have changed since open(): still only a
    // regular file (or nothing) is replaced.
    struct stat st { };
    if (::lstat(m_target.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return fail(FileFailure::Kind::NotRegular, 0, target);
    if (::rename(m_temporary.constData(), m_target.constData()) != 0)
        return fail(FileFailure::Kind::System, errno, target);
    m_temporary.clear();
    // The rename itself reaches the disk with its folder.
    const int folder
        = ::open(fileNameBytes(folderOf(target)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return true;
}

void ReplacingFile::closeTemporary(std::intptr_t file)
{
    ::close(descriptor(file));
}

void ReplacingFile::removeTemporary(const QByteArray& name)
{
    ::unlink(name.constData());
}

} // namespace files
