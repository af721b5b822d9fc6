// SPDX-License-Identifier: GPL-3.0-or-later
#include "WindowsApi.h"

#ifndef _WIN32

namespace platform {

struct RegistryKey {
    int hive = 0;
};

namespace {
RegistryKey currentUserRoot { 1 };
RegistryKey localMachineRoot { 2 };
} // namespace

// Each root handle is the address of a static object, so it is non-null and nothing has to free
// it.
const HKEY HKEY_CURRENT_USER = &currentUserRoot;
const HKEY HKEY_LOCAL_MACHINE = &localMachineRoot;

UINT GetWindowsDirectoryA(char*, UINT)
{
    return 0;
}

LONG RegOpenKeyExA(HKEY, const char*, DWORD, DWORD, HKEY* phkResult)
{
    // A caller that ignores the result then holds null, not an uninitialised handle.
    if (phkResult)
        *phkResult = nullptr;
    return ERROR_FILE_NOT_FOUND;
}

LONG RegQueryValueExA(HKEY, const char*, DWORD*, DWORD*, BYTE*, DWORD*)
{
    return ERROR_FILE_NOT_FOUND;
}

LONG RegSetValueExA(HKEY, const char*, DWORD, DWORD, const BYTE*, DWORD)
{
    return ERROR_ACCESS_DENIED;
}

LONG RegCloseKey(HKEY)
{
    // RegOpenKeyExA above hands out no key, so nothing needs freeing.
    return ERROR_SUCCESS;
}

BOOL SystemParametersInfoA(UINT, UINT, void*, UINT)
{
    return 0;
}

} // namespace platform

#endif
