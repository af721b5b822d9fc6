// SPDX-License-Identifier: GPL-3.0-or-later
// Starts programs the ways Windows' shell does (arguments as given, UTF-8
// output):
//   shell_run target LINK.lnk      prints the path and arguments a shortcut starts
//   shell_run command COMMANDLINE  runs a registered command line as it is
//                                  (the uninstall entry's, "Open with"'s) and
//                                  exits with the program's status
// Exits 1 when the program could not be started or the shortcut not read.
#define COBJMACROS
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

static void print(const wchar_t* text)
{
    char utf8[4096];
    if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL))
        utf8[0] = 0;
    fputs(utf8, stdout);
}

static int printTarget(const wchar_t* link)
{
    IShellLinkW* shellLink = NULL;
    IPersistFile* file = NULL;
    wchar_t path[MAX_PATH] = L"", arguments[1024] = L"";
    int status = 1;
    if (SUCCEEDED(CoCreateInstance(
            &CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, &IID_IShellLinkW, (void**)&shellLink))
        && SUCCEEDED(IShellLinkW_QueryInterface(shellLink, &IID_IPersistFile, (void**)&file))
        && SUCCEEDED(IPersistFile_Load(file, link, STGM_READ))
        && SUCCEEDED(IShellLinkW_GetPath(shellLink, path, MAX_PATH, NULL, SLGP_RAWPATH))
        && SUCCEEDED(IShellLinkW_GetArguments(shellLink, arguments, 1024))) {
        print(path);
        fputs("\n", stdout);
        print(arguments);
        fputs("\n", stdout);
        status = 0;
    }
    if (file)
        IPersistFile_Release(file);
    if (shellLink)
        IShellLinkW_Release(shellLink);
    return status;
}

int main(void)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3)
        return 2;
    _setmode(_fileno(stdout), _O_BINARY);
    CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    if (wcscmp(argv[1], L"target") == 0 && argc == 3)
        return printTarget(argv[2]);
    if (wcscmp(argv[1], L"command") == 0 && argc == 3) {
        STARTUPINFOW startup = { .cb = sizeof startup };
        PROCESS_INFORMATION process;
        if (!CreateProcessW(NULL, argv[2], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
            fprintf(stderr, "cannot start it (error %lu)\n", GetLastError());
            return 1;
        }
        CloseHandle(process.hThread);
        DWORD status = 1;
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hProcess);
        return (int)status;
    }
    return 2;
}
