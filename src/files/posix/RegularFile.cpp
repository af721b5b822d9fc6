// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/RegularFile.h"

#include "files/FileNames.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

// Opens files for reading as raw descriptors and hands them to a QFile, which then closes them
// itself. openRegularFile opens first and checks the type on the descriptor, so the file checked
// is the file read; reopenFile reaches an already open file through /proc, without its name.
bool openRegularFile(QFile& file, const QString& path, FileFailure* failure)
{
    auto failed = [&](FileFailure::Kind kind, int error) {
        if (failure)
            *failure = { kind, error, path };
        return false;
    };
    const QByteArray name = fileNameBytes(path);
    // O_NONBLOCK: opening a pipe with no writer or a device must not wait.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Saved first, since lstat may overwrite errno.
        const int error = errno;
        struct stat st { };
        // open follows links and lstat does not, so ENOENT with a link still there means its
        // target is missing.
        if (error == ENOENT && ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return failed(FileFailure::Kind::DanglingLink, ENOENT);
        return failed(FileFailure::Kind::System, error);
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        return S_ISREG(st.st_mode) ? failed(FileFailure::Kind::System, error)
                                   : failed(FileFailure::Kind::NotRegular, 0);
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failed(FileFailure::Kind::System, EIO);
    }
    return true;
}

bool reopenFile(const QFile& open, QFile& again)
{
    if (open.handle() < 0)
        return false;
    // Opening the /proc entry gives a separate read position starting at 0, where dup would share
    // the old one.
    const int fd
        = ::open(("/proc/self/fd/" + QByteArray::number(open.handle())).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!again.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

} // namespace files
