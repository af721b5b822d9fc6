// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/WindowsApi.h"

#include "files/windows/WideText.h"

#include <shlobj.h>

#include <cstring>
#include <string>

namespace platform {

using files::toUtf8;
using files::toWide;

namespace {

// Copies `text` and its NUL into the caller's buffer the way the system's
// A functions do: too small a buffer gets nothing and the size needed.
UINT copyOut(const std::string& text, char* buffer, UINT size)
{
    // The size asked for counts the NUL, the result on success does not: a text of 4 bytes needs 5
    // and returns 4, so a result below `size` means it was copied.
    const auto needed = static_cast<UINT>(text.size() + 1);
    if (!buffer || size < needed)
        return needed;
    std::memcpy(buffer, text.c_str(), needed);
    return needed - 1;
}

} // namespace

// Gives a per-user folder under the local application data, created if missing, and not the
// system's Windows directory. Zero means that it could not be found or made.
UINT GetWindowsDirectoryA(char* lpBuffer, UINT uSize)
{
    PWSTR base = nullptr;
    const HRESULT found = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base);
    // Copied before the free below, which has to run on failure too.
    std::wstring folder = SUCCEEDED(found) && base ? std::wstring(base) : std::wstring();
    ::CoTaskMemFree(base);
    if (folder.empty())
        return 0;
    folder += L"\\Tessalo";
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return 0;
    // A plain file of that name also gives ERROR_ALREADY_EXISTS, so only the attributes show that
    // a folder is there.
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return copyOut(toUtf8(folder), lpBuffer, uSize);
}

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, DWORD samDesired, HKEY* phkResult)
{
    if (!phkResult)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    const std::wstring subKey = toWide(lpSubKey);
    return ::RegOpenKeyExW(hKey, lpSubKey ? subKey.c_str() : nullptr, ulOptions, samDesired, phkResult);
}

// Reads the whole value into a buffer of its own before filling the caller's, because the UTF-8
// size of a text is known only after conversion. The caller is told that converted size, not the
// stored one.
LONG RegQueryValueExA(
    HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData, DWORD* lpcbData)
{
    if (lpReserved || (lpData && !lpcbData))
        return ERROR_INVALID_PARAMETER;
    const std::wstring name = toWide(lpValueName);
    const wchar_t* wideName = lpValueName ? name.c_str() : nullptr;
    DWORD type = 0;
    DWORD size = 0;
    LONG result = ::RegQueryValueExW(hKey, wideName, nullptr, &type, nullptr, &size);
    if (result != ERROR_SUCCESS)
        return result;
    // Checked before the buffer is allocated, so an oversized value is never loaded.
    if (size > kMaxRegistryValueSize)
        return ERROR_INVALID_PARAMETER;

    std::string bytes(size, '\0');
    // If the value grew since its size was asked, this fails with ERROR_MORE_DATA and lpcbData
    // keeps the caller's number.
    result = ::RegQueryValueExW(hKey, wideName, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
    if (result != ERROR_SUCCESS)
        return result;
    bytes.resize(size);
    // A stored "é" with its NUL is 4 bytes and leaves here as 3. Other types, REG_MULTI_SZ among
    // them, keep their stored bytes.
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // UTF-16 as stored (not always NUL-terminated) to UTF-8 with one NUL.
        std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
        std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
        if (const auto nul = wide.find(L'\0'); nul != std::wstring::npos)
            wide.resize(nul);
        bytes = toUtf8(wide);
        bytes.push_back('\0');
    }
    if (lpType)
        *lpType = type;
    if (!lpcbData)
        return ERROR_SUCCESS;
    const DWORD room = *lpcbData;
    *lpcbData = static_cast<DWORD>(bytes.size());
    if (!lpData)
        return ERROR_SUCCESS;
    // The type and the needed size are already set, so the caller can retry with a larger buffer.
    if (room < bytes.size())
        return ERROR_MORE_DATA;
    std::memcpy(lpData, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(
    HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    if ((!lpData && cbData) || cbData > kMaxRegistryValueSize)
        return ERROR_INVALID_PARAMETER;
    const std::wstring name = toWide(lpValueName);
    const wchar_t* wideName = lpValueName ? name.c_str() : nullptr;
    if (dwType == REG_SZ || dwType == REG_EXPAND_SZ) {
        // The text ends at its first NUL; the value always keeps one.
        const char* text = reinterpret_cast<const char*>(lpData);
        const void* end = text ? std::memchr(text, 0, cbData) : nullptr;
        // A null lpData gets this far only with cbData 0, so no bytes are taken from the empty
        // literal.
        const std::string utf8(text ? text : "",
            end ? static_cast<const char*>(end) - text : static_cast<std::ptrdiff_t>(cbData));
        const std::wstring wide = toWide(utf8.c_str());
        // The size is in bytes and includes the NUL: "ab" gives (2 + 1) * 2 = 6.
        return ::RegSetValueExW(hKey, wideName, Reserved, dwType, reinterpret_cast<const BYTE*>(wide.c_str()),
            static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
    }
    return ::RegSetValueExW(hKey, wideName, Reserved, dwType, lpData, cbData);
}

BOOL SystemParametersInfoA(UINT uiAction, UINT uiParam, void* pvParam, UINT fWinIni)
{
    // Setting the wallpaper is the one action let through; others fail, as a null path does.
    if (uiAction != SPI_SETDESKWALLPAPER || !pvParam) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::wstring path = toWide(static_cast<const char*>(pvParam));
    if (path.empty()) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Windows refuses a file that is not there; wine would take it and show nothing.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    return ::SystemParametersInfoW(SPI_SETDESKWALLPAPER, uiParam, path.data(), fWinIni);
}

} // namespace platform
