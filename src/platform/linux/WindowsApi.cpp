// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowsApi.h"

#include "RegistryHive.h"
#include "SettingsFiles.h"
#include "platform/RegistryFailure.h"
#include "wallpaper/WallpaperLoader.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
enum class Hive { CurrentUser, LocalMachine };

constexpr LONG kErrorInvalidParameter = 87, kErrorLockViolation = 33, kErrorDiskFull = 112;
constexpr DWORD kGenericRead = 0x80000000, kGenericWrite = 0x40000000, kGenericExecute = 0x20000000,
                kGenericAll = 0x10000000, kMaximumAllowed = 0x02000000;
constexpr DWORD kDelete = 0x10000, kWriteDac = 0x40000, kWriteOwner = 0x80000;
// Rights that change a hive; the machine's hive grants none of them.
constexpr DWORD kWriteRights
    = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | kWriteDac | kWriteOwner;
constexpr int kMaxValueNameLength = 16383;
} // namespace

struct RegistryKey {
    Hive hive;
    QString path;
    DWORD access;
};

namespace {
RegistryKey currentUserRoot { Hive::CurrentUser, QString(), KEY_ALL_ACCESS };
RegistryKey localMachineRoot { Hive::LocalMachine, QString(), KEY_READ };

std::mutex& handlesMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Keys opened and not yet closed; anything else passed as a key is refused.
std::set<HKEY>& openHandles()
{
    static std::set<HKEY> handles;
    return handles;
}

bool isRoot(HKEY key)
{
    return key == &currentUserRoot || key == &localMachineRoot;
}

// Copies the key so the caller needs no lock to use it. False for a key that
// is neither a root nor open.
bool lookUp(HKEY key, RegistryKey* out)
{
    if (isRoot(key)) {
        *out = *key;
        return true;
    }
    std::lock_guard lock(handlesMutex());
    if (!openHandles().count(key))
        return false;
    *out = *key;
    return true;
}

DWORD effectiveAccess(DWORD desired, Hive hive)
{
    DWORD access
        = desired & ~(kGenericRead | kGenericWrite | kGenericExecute | kGenericAll | kMaximumAllowed);
    if (desired & (kGenericRead | kGenericExecute))
        access |= KEY_READ;
    if (desired & kGenericWrite)
        access |= KEY_WRITE;
    if (desired & kGenericAll)
        access |= KEY_ALL_ACCESS;
    if (desired & kMaximumAllowed)
        access |= hive == Hive::LocalMachine ? KEY_READ : KEY_ALL_ACCESS;
    return access;
}

RegistryHive load(Hive hive)
{
    return hive == Hive::CurrentUser ? RegistryHive::loadUser() : RegistryHive::loadMachine();
}

QString text(const char* bytes)
{
    return bytes ? QString::fromUtf8(bytes) : QString();
}

// Why the last write to the user's hive on this thread failed.
thread_local std::optional<files::FileFailure> lastHiveFailure;

// What takeSettingsFileNotice() hands out next.
std::mutex& noticeMutex()
{
    static std::mutex mutex;
    return mutex;
}
QString& pendingNotice()
{
    static QString notice;
    return notice;
}

LONG hiveFailed(const files::FileFailure& failure)
{
    lastHiveFailure = failure;
    if (failure.kind == files::FileFailure::Kind::Busy)
        return kErrorLockViolation;
    if (failure.kind == files::FileFailure::Kind::System
        && (failure.error == ENOSPC || failure.error == EDQUOT || failure.error == EFBIG))
        return kErrorDiskFull;
    return ERROR_ACCESS_DENIED;
}

// Other instances write the same file: each reads, changes and writes it
// holding an exclusive flock on the file's folder (no lock file to leave
// behind). The kernel drops the lock when its holder ends, so it never goes
// stale, and a holder keeps it only for one read and one write.
class HiveLock {
public:
    // How long a writer waits for the others before it says so.
    static constexpr std::chrono::seconds kPatience { 30 };

    explicit HiveLock(const QString& hiveFile)
        : m_path(QFileInfo(hiveFile).absolutePath())
    {
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            m_failure = { files::FileFailure::Kind::System, errno, m_path };
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        auto pause = std::chrono::milliseconds(1);
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                m_failure = { files::FileFailure::Kind::System, errno, m_path };
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                m_failure = { files::FileFailure::Kind::Busy, EWOULDBLOCK, RegistryHive::userHiveFile() };
                return;
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
        m_locked = true;
    }
    ~HiveLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

    bool locked() const { return m_locked; }
    const files::FileFailure& failure() const { return m_failure; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_locked = false;
    files::FileFailure m_failure;
};
} // namespace

RegistryFailure describeRegistryFailure(LONG result)
{
    RegistryFailure description { QDir::toNativeSeparators(RegistryHive::userHiveFile()), QString() };
    if (lastHiveFailure && result != ERROR_SUCCESS) {
        description.reason = files::fileFailureReason(*lastHiveFailure);
    } else if (result == ERROR_FILE_NOT_FOUND) {
        description.reason = QStringLiteral("設定のキーがありません。");
    } else {
        description.reason = QStringLiteral("設定を書き込めませんでした（エラー番号 %1）。").arg(result);
    }
    return description;
}

QString takeSettingsFileNotice()
{
    std::lock_guard lock(noticeMutex());
    return std::exchange(pendingNotice(), QString());
}

const HKEY HKEY_CURRENT_USER = &currentUserRoot;
const HKEY HKEY_LOCAL_MACHINE = &localMachineRoot;

UINT GetWindowsDirectoryA(char* lpBuffer, UINT uSize)
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // No home to put it in: no folder rather than one at the file system's root.
    if (data.isEmpty())
        return 0;
    const QString folder = data + QStringLiteral("/Tessalo");
    if (!QDir().mkpath(folder))
        return 0;
    const QByteArray path = QFile::encodeName(QDir::toNativeSeparators(QDir::cleanPath(folder)));
    const auto needed = static_cast<UINT>(path.size() + 1);
    if (!lpBuffer || uSize < needed)
        return needed;
    std::memcpy(lpBuffer, path.constData(), needed);
    return needed - 1;
}

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD, DWORD samDesired, HKEY* phkResult)
{
    lastHiveFailure.reset();
    if (!phkResult)
        return kErrorInvalidParameter;
    *phkResult = nullptr;
    RegistryKey parent {};
    if (!lookUp(hKey, &parent))
        return ERROR_INVALID_HANDLE;
    const DWORD access = effectiveAccess(samDesired, parent.hive);
    if (parent.hive == Hive::LocalMachine && (access & kWriteRights))
        return ERROR_ACCESS_DENIED;
    const QString sub = text(lpSubKey);
    const auto path = RegistryHive::normalizedPath(
        parent.path.isEmpty() || sub.isEmpty() ? parent.path + sub : parent.path + QLatin1Char('\\') + sub);
    if (!path || !load(parent.hive).hasKey(*path))
        return ERROR_FILE_NOT_FOUND;
    auto* key = new RegistryKey { parent.hive, *path, access };
    std::lock_guard lock(handlesMutex());
    openHandles().insert(key);
    *phkResult = key;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(
    HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    RegistryKey key {};
    if (!lookUp(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if (lpReserved || (lpData && !lpcbData))
        return kErrorInvalidParameter;
    if (!(key.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    const RegistryHive hive = load(key.hive);
    if (!hive.hasKey(key.path))
        return ERROR_FILE_NOT_FOUND;
    const auto value = hive.value(key.path, text(lpValueName));
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    if (lpType)
        *lpType = value->type;
    if (!lpcbData)
        return ERROR_SUCCESS;
    const auto size = static_cast<DWORD>(value->data.size());
    const DWORD room = *lpcbData;
    *lpcbData = size;
    if (!lpData)
        return ERROR_SUCCESS;
    if (room < size)
        return ERROR_MORE_DATA;
    std::memcpy(lpData, value->data.constData(), size);
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    RegistryKey key {};
    if (!lookUp(hKey, &key))
        return ERROR_INVALID_HANDLE;
    if (!(key.access & KEY_SET_VALUE) || key.hive != Hive::CurrentUser)
        return ERROR_ACCESS_DENIED;
    if ((!lpData && cbData) || cbData > kMaxRegistryValueSize)
        return kErrorInvalidParameter;
    const QString name = text(lpValueName);
    if (name.size() > kMaxValueNameLength)
        return kErrorInvalidParameter;
    RegistryHive::Value value;
    const char* bytes = reinterpret_cast<const char*>(lpData);
    if (dwType == REG_SZ) {
        // The text ends at its first NUL; the value always keeps one.
        const auto end = bytes ? static_cast<const char*>(std::memchr(bytes, 0, cbData)) : nullptr;
        value = { REG_SZ, QByteArray(bytes, end ? end - bytes : static_cast<qsizetype>(cbData)) };
        value.data.append('\0');
    } else if (dwType == REG_DWORD) {
        if (cbData != 4)
            return kErrorInvalidParameter;
        value = { REG_DWORD, QByteArray(bytes, 4) };
    } else {
        return kErrorInvalidParameter;
    }

    // Another instance may write at the same time: read, change and write
    // the file under a lock.
    lastHiveFailure.reset();
    const QString file = RegistryHive::userHiveFile();
    if (file.isEmpty())
        return hiveFailed({ files::FileFailure::Kind::FolderMissing, ENOENT, QStringLiteral("~/.config") });
    files::FileFailure failure;
    if (!makeFolders(QFileInfo(file).absolutePath(), &failure))
        return hiveFailed(failure);
    const HiveLock lock(file);
    if (!lock.locked())
        return hiveFailed(lock.failure());
    auto hive = RegistryHive::readUser(&failure);
    // Settings that cannot be understood are not overwritten: they are kept
    // under a name of their own and a new user's hive takes their place.
    std::optional<QString> setAside;
    if (!hive && failure.kind == files::FileFailure::Kind::NotUnderstood) {
        setAside = RegistryHive::setAsideUser(&failure);
        if (!setAside)
            return hiveFailed(failure);
        hive = RegistryHive();
        hive->addKey(QStringLiteral("Control Panel\\Desktop"));
        hive->addKey(QStringLiteral("Software"));
    }
    if (!hive)
        return hiveFailed(failure);
    auto forgetSetAside = [&] {
        if (setAside)
            ::unlink(QFile::encodeName(*setAside).constData());
    };
    if (!hive->hasKey(key.path)) {
        forgetSetAside();
        return ERROR_FILE_NOT_FOUND;
    }
    hive->setValue(key.path, name, value);
    if (!RegistryHive::saveUser(*hive, &failure)) {
        // The file is still there as it was; its copy goes.
        forgetSetAside();
        return hiveFailed(failure);
    }
    if (setAside) {
        std::lock_guard noticeLock(noticeMutex());
        pendingNotice()
            = QStringLiteral("設定ファイル「%1」の内容を読み取れなかったため、そのファイルを「%2」"
                             "として残し、新しい設定ファイルを作りました。")
                  .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(*setAside));
    }
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey)
{
    if (isRoot(hKey))
        return ERROR_SUCCESS;
    std::lock_guard lock(handlesMutex());
    if (!openHandles().erase(hKey))
        return ERROR_INVALID_HANDLE;
    delete hKey;
    return ERROR_SUCCESS;
}

BOOL SystemParametersInfoA(UINT uiAction, UINT, void* pvParam, UINT)
{
    if (uiAction != SPI_SETDESKWALLPAPER || !pvParam)
        return 0;
    const QString path = QFile::decodeName(static_cast<const char*>(pvParam));
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    // The desktop gets a picture it can show, or nothing changes.
    if (!info.isFile() || !QImageReader(info.absoluteFilePath()).canRead())
        return 0;

    // As on Windows, the tiling is the user's setting, read at this moment.
    bool tiled = false;
    HKEY desktop = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &desktop)
        == ERROR_SUCCESS) {
        char flag[16] = {};
        DWORD type = 0;
        DWORD size = sizeof flag;
        if (RegQueryValueExA(desktop, "TileWallpaper", nullptr, &type, reinterpret_cast<BYTE*>(flag), &size)
                == ERROR_SUCCESS
            && type == REG_SZ)
            tiled = std::strcmp(flag, "1") == 0;
        RegCloseKey(desktop);
    }
    const WallpaperRequest request { info.absoluteFilePath(),
        tiled ? WallpaperRequest::Placement::Tiled : WallpaperRequest::Placement::Centered };
    return setDesktopWallpaper(request) ? 1 : 0;
}

} // namespace platform
