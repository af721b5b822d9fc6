// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The handful of Windows functions the program calls by name, with the
// system's names, arguments and results. Their texts are UTF-8 everywhere. On
// Windows they call the system's wide (UTF-16) functions underneath, so
// Japanese names work whatever the system's code page; elsewhere this layer
// provides them over the desktop.

#include <cstdint>

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// <windows.h> renames MessageBox to MessageBoxW, and with it platform::MessageBox.
#undef MessageBox

namespace platform {
using ::BOOL;
using ::BYTE;
using ::DWORD;
using ::HKEY;
using ::LONG;
using ::UINT;

using ::RegCloseKey;
} // namespace platform

// <windows.h> defines these as macros; they become typed constants of this
// namespace so that platform::KEY_READ and friends read the same everywhere.
namespace platform::detail {
inline const HKEY currentUser = HKEY_CURRENT_USER;
inline const HKEY localMachine = HKEY_LOCAL_MACHINE;
constexpr LONG errorSuccess = ERROR_SUCCESS, errorFileNotFound = ERROR_FILE_NOT_FOUND,
               errorAccessDenied = ERROR_ACCESS_DENIED, errorInvalidHandle = ERROR_INVALID_HANDLE,
               errorMoreData = ERROR_MORE_DATA;
constexpr DWORD keyQueryValue = KEY_QUERY_VALUE, keySetValue = KEY_SET_VALUE,
                keyCreateSubKey = KEY_CREATE_SUB_KEY, keyEnumerateSubKeys = KEY_ENUMERATE_SUB_KEYS,
                keyNotify = KEY_NOTIFY, keyCreateLink = KEY_CREATE_LINK, keyRead = KEY_READ,
                keyWrite = KEY_WRITE, keyAllAccess = KEY_ALL_ACCESS;
constexpr DWORD regSz = REG_SZ, regDword = REG_DWORD;
constexpr UINT spiSetDeskWallpaper = SPI_SETDESKWALLPAPER, spifUpdateIniFile = SPIF_UPDATEINIFILE,
               spifSendChange = SPIF_SENDCHANGE;
} // namespace platform::detail
#undef HKEY_CURRENT_USER
#undef HKEY_LOCAL_MACHINE
#undef ERROR_SUCCESS
#undef ERROR_FILE_NOT_FOUND
#undef ERROR_ACCESS_DENIED
#undef ERROR_INVALID_HANDLE
#undef ERROR_MORE_DATA
#undef KEY_QUERY_VALUE
#undef KEY_SET_VALUE
#undef KEY_CREATE_SUB_KEY
#undef KEY_ENUMERATE_SUB_KEYS
#undef KEY_NOTIFY
#undef KEY_CREATE_LINK
#undef KEY_READ
#undef KEY_WRITE
#undef KEY_ALL_ACCESS
#undef REG_SZ
#undef REG_DWORD
#undef SPI_SETDESKWALLPAPER
#undef SPIF_UPDATEINIFILE
#undef SPIF_SENDCHANGE

namespace platform {
inline const HKEY HKEY_CURRENT_USER = detail::currentUser;
inline const HKEY HKEY_LOCAL_MACHINE = detail::localMachine;
constexpr LONG ERROR_SUCCESS = detail::errorSuccess, ERROR_FILE_NOT_FOUND = detail::errorFileNotFound,
               ERROR_ACCESS_DENIED = detail::errorAccessDenied,
               ERROR_INVALID_HANDLE = detail::errorInvalidHandle, ERROR_MORE_DATA = detail::errorMoreData;
constexpr DWORD KEY_QUERY_VALUE = detail::keyQueryValue, KEY_SET_VALUE = detail::keySetValue,
                KEY_CREATE_SUB_KEY = detail::keyCreateSubKey,
                KEY_ENUMERATE_SUB_KEYS = detail::keyEnumerateSubKeys, KEY_NOTIFY = detail::keyNotify,
                KEY_CREATE_LINK = detail::keyCreateLink, KEY_READ = detail::keyRead,
                KEY_WRITE = detail::keyWrite, KEY_ALL_ACCESS = detail::keyAllAccess;
constexpr DWORD REG_SZ = detail::regSz, REG_DWORD = detail::regDword;
constexpr UINT SPI_SETDESKWALLPAPER = detail::spiSetDeskWallpaper,
               SPIF_UPDATEINIFILE = detail::spifUpdateIniFile, SPIF_SENDCHANGE = detail::spifSendChange;
} // namespace platform

#else

namespace platform {
using LONG = std::int32_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using BOOL = int;
using BYTE = unsigned char;

// An open registry key. The two roots are predefined and never closed.
struct RegistryKey;
using HKEY = RegistryKey*;

// The user's hive, kept in the user's config folder, and the machine's hive,
// which is read-only.
extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

constexpr LONG ERROR_SUCCESS = 0, ERROR_FILE_NOT_FOUND = 2, ERROR_ACCESS_DENIED = 5, ERROR_INVALID_HANDLE = 6,
               ERROR_MORE_DATA = 234;
constexpr DWORD KEY_QUERY_VALUE = 0x1, KEY_SET_VALUE = 0x2, KEY_CREATE_SUB_KEY = 0x4,
                KEY_ENUMERATE_SUB_KEYS = 0x8, KEY_NOTIFY = 0x10, KEY_CREATE_LINK = 0x20, KEY_READ = 0x20019,
                KEY_WRITE = 0x20006, KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_SZ = 1, REG_DWORD = 4;
constexpr UINT SPI_SETDESKWALLPAPER = 20, SPIF_UPDATEINIFILE = 1, SPIF_SENDCHANGE = 2;

// Closes a key opened by RegOpenKeyExA. Closing a root is allowed and does nothing.
LONG RegCloseKey(HKEY hKey);
} // namespace platform

#endif

// The same functions on both systems.
namespace platform {

// The largest registry value either side reads or writes: registry values are
// meant to be small, and what no setting needs is refused.
constexpr DWORD kMaxRegistryValueSize = 1024 * 1024;

// Copies the program's per-user data folder (created on demand; on Windows
// %LOCALAPPDATA%\Tessalo, since the Windows folder itself is not writable by a
// normal user), NUL-terminated, into `lpBuffer` and returns its length without
// the NUL. When `uSize` is too small nothing is copied and the size needed, NUL
// included, is returned. Returns 0 when the folder cannot be made.
UINT GetWindowsDirectoryA(char* lpBuffer, UINT uSize);

// Opens the existing key `lpSubKey` (backslash-separated, case-insensitive)
// below `hKey` with the rights in `samDesired`. ERROR_FILE_NOT_FOUND when there
// is no such key; ERROR_ACCESS_DENIED when a right is refused (on Linux: any
// right to write asked of the machine's hive).
LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult);

// Reads a value (an empty or null name is the key's default value). Needs
// KEY_QUERY_VALUE. With `lpData` null only the type and size are reported; a
// buffer that is too small gets nothing and ERROR_MORE_DATA, `*lpcbData` then
// holding the size needed. REG_SZ data includes its terminating NUL, sizes
// are in UTF-8 bytes.
LONG RegQueryValueExA(
    HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData);

// Writes a REG_SZ or REG_DWORD value. Needs KEY_SET_VALUE. On Linux the
// user's hive is saved to disk before this returns; a failed save leaves the
// old file and the value as they were and returns why (describeRegistryFailure
// turns the code into the settings file and the reason).
LONG RegSetValueExA(
    HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData);

// SPI_SETDESKWALLPAPER with `pvParam` the UTF-8 path of a picture file: sets
// it as the desktop's wallpaper, tiled when TileWallpaper under
// HKEY_CURRENT_USER\Control Panel\Desktop is "1". Returns nonzero when the
// desktop took the picture; 0 (and the old wallpaper stays) otherwise, and
// for any other action.
BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni);

} // namespace platform
