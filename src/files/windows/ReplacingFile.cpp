// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/ReplacingFile.h"

#include "WideText.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <string>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace files {

// On Windows the same steps through the wide Win32 calls: a new file of a
// short name of its own beside the target, checked writes, flushed to the
// disk, renamed over the target. (Qt's save file names its temporary file
// after the target, so a target whose name is as long as Windows allows
// could not be saved.)

namespace {

HANDLE handleOf(std::intptr_t file)
{
    return reinterpret_cast<HANDLE>(file);
}

// Why no file could be made for `path`: the first folder on the way that is
// missing or is not a folder, a name longer than Windows allows, or else the
// folder that takes no new file.
FileFailure whyNotOpened(const QString& path)
{
    const QFileInfo info(path);
    QString probe = info.absolutePath();
    QString missing;
    while (!QFileInfo::exists(probe)) {
        missing = probe;
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    if (QFileInfo::exists(probe) && !QFileInfo(probe).isDir())
        return { FileFailure::Kind::NotFolder, ENOTDIR, probe };
    if (!missing.isEmpty())
        return { FileFailure::Kind::FolderMissing, ENOENT, missing };
    if (info.fileName().size() > 255)
        return { FileFailure::Kind::System, ENAMETOOLONG, path };
    return { FileFailure::Kind::System, EACCES, info.absolutePath() };
}

// The errno that fileFailureReason() explains for a Win32 error.
int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
        return EINVAL;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EBUSY;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    default:
        return EIO;
    }
}

bool inUse(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Why the file `target` could not be replaced when Windows said `error`.
// Windows says "access denied" as well for a file that another program holds
// open (without letting it be replaced) and for a read-only one: asked apart.
FileFailure whyNotReplaced(const std::wstring& target, DWORD error)
{
    if (error == ERROR_ACCESS_DENIED) {
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            return { FileFailure::Kind::ReadOnlyFile, EACCES, {} };
        HANDLE probe
            = ::CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (probe != INVALID_HANDLE_VALUE)
            ::CloseHandle(probe);
        else if (inUse(::GetLastError()))
            error = ERROR_SHARING_VIOLATION;
    }
    if (inUse(error))
        return { FileFailure::Kind::Busy, EBUSY, {} };
    return { FileFailure::Kind::System, errnoOf(error), {} };
}

} // namespace

bool ReplacingFile::open()
{
    if (m_path.isEmpty())
        return fail(FileFailure::Kind::System, ENOENT, m_path);
    const QFileInfo info(m_path);
    if (info.exists() && !info.isFile())
        return fail(FileFailure::Kind::NotRegular, 0, m_path);
    // Windows keeps names of at most 255 UTF-16 units.
    if (info.fileName().size() > 255)
        return fail(FileFailure::Kind::System, ENAMETOOLONG, m_path);
    const QString target = info.absoluteFilePath();
    m_target = target.toUtf8();
    // A file marked read-only is not replaced (Windows refuses to, wine does
    // not): refused before anything is written.
    const DWORD attributes = ::GetFileAttributesW(widePath(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return fail(FileFailure::Kind::ReadOnlyFile, EACCES, target);
    const QString folder = info.absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36)
                                   .rightJustified(13, QLatin1Char('0'));
        const QString name = folder + QStringLiteral("/.tessalo-") + suffix + QStringLiteral(".tmp");
        // CREATE_NEW never opens someone else's file.
        HANDLE handle = ::CreateFileW(
            widePath(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            m_file = reinterpret_cast<std::intptr_t>(handle);
            m_temporary = name.toUtf8();
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
            continue;
        if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_DIRECTORY
            || error == ERROR_ACCESS_DENIED) {
            const FileFailure why = whyNotOpened(m_path);
            return fail(why.kind, why.error, why.path);
        }
        return fail(FileFailure::Kind::System, errnoOf(error), folder);
    }
    return fail(FileFailure::Kind::System, EEXIST, folder);
}

bool ReplacingFile::write(const char* data, qsizetype size)
{
    if (m_file == kNoFile)
        return false;
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(size, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(handleOf(m_file), data, chunk, &written, nullptr) || written == 0)
            return fail(FileFailure::Kind::System, errnoOf(::GetLastError()), QString::fromUtf8(m_target));
        data += written;
        size -= written;
    }
    return true;
}

bool ReplacingFile::finish()
{
    if (m_finished)
        return true;
    if (m_file == kNoFile)
        return false;
    const QString target = QString::fromUtf8(m_target);
    // The data is on the disk before the name points at it.
    HANDLE handle = handleOf(m_file);
    m_file = kNoFile;
    const bool flushed = ::FlushFileBuffers(handle);
    const DWORD flushError = ::GetLastError();
    if (!::CloseHandle(handle) || !flushed)
        return fail(FileFailure::Kind::System, errnoOf(flushed ? ::GetLastError() : flushError), target);
    m_finished = true;
    return true;
}

bool ReplacingFile::commit()
{
    if (!finish())
        return false;
    m_finished = false;
    const QString target = QString::fromUtf8(m_target);
    // What stands at the target may have changed since open(): still only a
    // regular file (or nothing) is replaced.
    const QFileInfo now(target);
    if (now.exists() && !now.isFile())
        return fail(FileFailure::Kind::NotRegular, 0, target);
    const std::wstring from = widePath(QString::fromUtf8(m_temporary));
    const std::wstring to = widePath(target);
    // Another program may hold the file for a moment (a virus scanner, the
    // shell making a thumbnail): a few tries over a second.
    for (int attempt = 0;; ++attempt) {
        if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            break;
        const DWORD error = ::GetLastError();
        if (inUse(error) && attempt < 10) {
            ::Sleep(100);
            continue;
        }
        const FileFailure why = whyNotReplaced(to, error);
        return fail(why.kind, why.error, target);
    }
    m_temporary.clear();
    return true;
}

void ReplacingFile::closeTemporary(std::intptr_t file)
{
    ::CloseHandle(handleOf(file));
}

void ReplacingFile::removeTemporary(const QByteArray& name)
{
    ::DeleteFileW(widePath(QString::fromUtf8(name)).c_str());
}

} // namespace files
