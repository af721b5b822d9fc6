// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReplacingFile.h"

#include "FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

#ifndef _WIN32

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

#endif

// A size for a message: whole MiB or KiB where it is one, else bytes.
QString byteCount(qint64 bytes)
{
    constexpr qint64 kKiB = 1024, kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return QStringLiteral("%1 MiB").arg(bytes / kMiB);
    if (bytes >= kKiB && bytes % kKiB == 0)
        return QStringLiteral("%1 KiB").arg(bytes / kKiB);
    return QStringLiteral("%1 バイト").arg(bytes);
}

} // namespace

QString fileFailureReason(const FileFailure& failure)
{
    const QString path = shown(failure.path);
    switch (failure.kind) {
    case FileFailure::Kind::NotRegular:
        if (QFileInfo(failure.path).isDir())
            return QStringLiteral("「%1」はフォルダーです。").arg(path);
        return QStringLiteral(
            "「%1」は通常のファイルではありません（パイプや装置などには読み書きしません）。")
            .arg(path);
    case FileFailure::Kind::DanglingLink:
        return QStringLiteral("リンク「%1」の指す先がありません。").arg(path);
    case FileFailure::Kind::FolderMissing:
        return QStringLiteral("フォルダー「%1」がありません。").arg(path);
    case FileFailure::Kind::NotFolder:
        return QStringLiteral("「%1」はフォルダーではありません。").arg(path);
    case FileFailure::Kind::CannotCreateHere:
        return QStringLiteral("フォルダー「%1」には新しいファイルを作れません。").arg(path);
    case FileFailure::Kind::Busy:
        return QStringLiteral("「%1」を他のプログラムが使用中です。しばらくしてからやり直してください。")
            .arg(path);
    case FileFailure::Kind::ReadOnlyFile:
        return QStringLiteral("「%1」は読み取り専用のファイルです。").arg(path);
    case FileFailure::Kind::TooLargeToRead:
        return QStringLiteral("「%1」は大きすぎて読み込めません（読み込めるのは %2 までです）。")
            .arg(path, byteCount(failure.limit));
    case FileFailure::Kind::NotUnderstood:
        return QStringLiteral("「%1」の内容を読み取れません（壊れているか、別の形式のファイルです）。")
            .arg(path);
    case FileFailure::Kind::System:
        break;
    }
    switch (failure.error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("「%1」に書き込む権限がありません。").arg(path);
    case EROFS:
        return QStringLiteral("「%1」は読み取り専用のドライブにあります。").arg(path);
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("ディスクの空きが足りません。");
    case EFBIG:
        return QStringLiteral("ファイルが大きすぎます（書き込めるファイルの大きさの上限を超えました）。");
    case ENAMETOOLONG:
        return QStringLiteral("ファイル名が長すぎます。");
    case EINVAL:
    case EILSEQ:
        return QStringLiteral("このファイル名は使えません。");
    case EISDIR:
        return QStringLiteral("「%1」はフォルダーです。").arg(path);
    case ENOTDIR:
        return QStringLiteral("「%1」はフォルダーではありません。").arg(path);
    case ENOENT:
        return QStringLiteral("「%1」がありません。").arg(path);
    case ELOOP:
        return QStringLiteral("「%1」のリンクが多すぎるか、循環しています。").arg(path);
    case EIO:
        return QStringLiteral("ディスクの読み書きでエラーが起きました。");
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return QStringLiteral("「%1」は使用中です。").arg(path);
    default:
        return QStringLiteral("システムのエラーです（エラー番号 %1）。").arg(failure.error);
    }
}

bool replaceFile(const QString& path, const QByteArray& data, FileFailure* failure)
{
    ReplacingFile file(path);
    const bool done = file.open() && file.write(data.constData(), data.size()) && file.commit();
    if (!done && failure)
        *failure = file.failure();
    return done;
}

ReplacingFile::ReplacingFile(const QString& path)
    : m_path(path)
{
}

ReplacingFile::~ReplacingFile()
{
    cancel();
}

bool ReplacingFile::fail(FileFailure::Kind kind, int error, const QString& path)
{
    m_failure = { kind, error, path };
    cancel();
    return false;
}

#ifndef _WIN32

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
            m_fd = fd;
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
    if (m_fd < 0)
        return false;
    int error = 0;
    if (!writeAll(m_fd, data, size, &error))
        return fail(FileFailure::Kind::System, error, fileNameFromBytes(m_target));
    return true;
}

bool ReplacingFile::finish()
{
    if (m_finished)
        return true;
    if (m_fd < 0)
        return false;
    const QString target = fileNameFromBytes(m_target);
    // The data is on the disk before the name points at it: a crash leaves
    // the old file or the new one, never an empty one.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail(FileFailure::Kind::System, errno, target);
    const int fd = m_fd;
    m_fd = -1;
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
    const QString target = QFile::decodeName(m_target);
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

void ReplacingFile::cancel()
{
    m_finished = false;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes, FileFailure* failure)
{
    auto failed = [&](FileFailure::Kind kind, int error, const QString& at) -> std::optional<QByteArray> {
        if (failure)
            *failure = { kind, error, at };
        return std::nullopt;
    };
    const QByteArray name = fileNameBytes(path);
    // O_NONBLOCK: opening a pipe with no writer or a device must not wait.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        struct stat st { };
        if (error == ENOENT && ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return failed(FileFailure::Kind::DanglingLink, ENOENT, path);
        return failed(FileFailure::Kind::System, error, path);
    }
    struct stat st { };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        return S_ISREG(st.st_mode) ? failed(FileFailure::Kind::System, error, path)
                                   : failed(FileFailure::Kind::NotRegular, 0, path);
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        if (failure)
            *failure = { FileFailure::Kind::TooLargeToRead, EFBIG, path, maxBytes };
        return std::nullopt;
    }
    QByteArray bytes(static_cast<qsizetype>(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return failed(FileFailure::Kind::System, error, path);
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

bool makeFolders(const QString& path, FileFailure* failure)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString walked;
    for (const QString& part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        walked += QLatin1Char('/') + part;
        const QByteArray name = fileNameBytes(walked);
        struct stat st { };
        if (::stat(name.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            if (failure)
                *failure = { FileFailure::Kind::NotFolder, ENOTDIR, walked };
            return false;
        }
        if (::mkdir(name.constData(), 0777) == 0 || errno == EEXIST) {
            if (::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
        }
        if (failure) {
            const int error = errno;
            *failure = { FileFailure::Kind::System, error, folderOf(walked) };
            if (isNameProblem(error))
                failure->path = walked;
            else if (error == ENOENT) // /proc and the like take no folders either
                *failure = { FileFailure::Kind::CannotCreateHere, error, folderOf(walked) };
        }
        return false;
    }
    return true;
}

#else

// On Windows the same steps through the wide Win32 calls: a new file of a
// short name of its own beside the target, checked writes, flushed to the
// disk, renamed over the target. (Qt's save file names its temporary file
// after the target, so a target whose name is as long as Windows allows
// could not be saved.)

namespace {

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

// A full path for the wide calls; past MAX_PATH in the long form, which
// Windows takes up to 32767 characters.
std::wstring wide(const QString& path)
{
    QString native = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (native.size() >= MAX_PATH - 12 && !native.startsWith(QLatin1String("\\\\?\\"))) {
        if (native.startsWith(QLatin1String("\\\\")))
            native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
        else
            native.prepend(QStringLiteral("\\\\?\\"));
    }
    return native.toStdWString();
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
    const DWORD attributes = ::GetFileAttributesW(wide(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return fail(FileFailure::Kind::ReadOnlyFile, EACCES, target);
    const QString folder = info.absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString suffix = QString::number(QRandomGenerator::global()->generate64(), 36)
                                   .rightJustified(13, QLatin1Char('0'));
        const QString name = folder + QStringLiteral("/.tessalo-") + suffix + QStringLiteral(".tmp");
        // CREATE_NEW never opens someone else's file.
        HANDLE handle = ::CreateFileW(
            wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            m_handle = handle;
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
    if (!m_handle)
        return false;
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<qsizetype>(size, 1 << 30));
        DWORD written = 0;
        if (!::WriteFile(static_cast<HANDLE>(m_handle), data, chunk, &written, nullptr) || written == 0)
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
    if (!m_handle)
        return false;
    const QString target = QString::fromUtf8(m_target);
    // The data is on the disk before the name points at it.
    HANDLE handle = static_cast<HANDLE>(m_handle);
    m_handle = nullptr;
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
    const std::wstring from = wide(QString::fromUtf8(m_temporary));
    const std::wstring to = wide(target);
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

void ReplacingFile::cancel()
{
    m_finished = false;
    if (m_handle) {
        ::CloseHandle(static_cast<HANDLE>(m_handle));
        m_handle = nullptr;
    }
    if (!m_temporary.isEmpty()) {
        ::DeleteFileW(wide(QString::fromUtf8(m_temporary)).c_str());
        m_temporary.clear();
    }
}

#endif

} // namespace platform
