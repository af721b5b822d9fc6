// SPDX-License-Identifier: GPL-3.0-or-later
// A program's version information as Windows reads it (Explorer's file
// properties show the same): "version_info FILE.exe" prints, for the first
// language the file lists, one "Name=Value" line a field, UTF-8. Exits 1
// when the file has no version information.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <shellapi.h>

static void print(const wchar_t* text)
{
    char utf8[4096];
    if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL))
        utf8[0] = 0;
    fputs(utf8, stdout);
}

int main(void)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2)
        return 2;
    _setmode(_fileno(stdout), _O_BINARY);
    const DWORD size = GetFileVersionInfoSizeW(argv[1], NULL);
    void* info = size ? malloc(size) : NULL;
    if (!info || !GetFileVersionInfoW(argv[1], 0, size, info))
        return 1;
    struct {
        WORD language, codePage;
    }* translation = NULL;
    UINT length = 0;
    if (!VerQueryValueW(info, L"\\VarFileInfo\\Translation", (void**)&translation, &length) || length < 4)
        return 1;
    static const wchar_t* const fields[] = { L"CompanyName", L"FileDescription", L"FileVersion",
        L"InternalName", L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion" };
    for (size_t i = 0; i < sizeof fields / sizeof *fields; ++i) {
        wchar_t path[128];
        wchar_t* value = NULL;
        swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language, translation->codePage,
            fields[i]);
        if (VerQueryValueW(info, path, (void**)&value, &length) && length) {
            print(fields[i]);
            fputs("=", stdout);
            print(value);
            fputs("\n", stdout);
        }
    }
    free(info);
    return 0;
}
