// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/RegularFile.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace files {

namespace {

// Why Windows does not open `path` for reading, asked of Windows itself (Qt
// tells a file that another program holds from no file at all only by its
// message): another program holding it, no right to read it, no such file.
FileFailure whyNotOpened(const QString& path)
{
    const std::wstring name = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    HANDLE probe = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = probe == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    if (probe != INVALID_HANDLE_VALUE)
        ::CloseHandle(probe);
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return { FileFailure::Kind::System, ENOENT, path };
    case ERROR_ACCESS_DENIED:
        return { FileFailure::Kind::System, EACCES, path };
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return { FileFailure::Kind::System, EBUSY, path };
    case ERROR_SUCCESS:
        return { FileFailure::Kind::System, EIO, path };
    default:
        return { FileFailure::Kind::System, EIO, path, 0, error };
    }
}

} // namespace

bool openRegularFile(QFile& file, const QString& path, FileFailure* failure)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        if (failure)
            *failure = { FileFailure::Kind::NotRegular, 0, path };
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (failure)
            *failure = whyNotOpened(path);
        return false;
    }
    return true;
}

bool reopenFile(const QFile& open, QFile& again)
{
    if (open.fileName().isEmpty())
        return false;
    again.setFileName(open.fileName());
    return again.open(QIODevice::ReadOnly);
}

} // namespace files
