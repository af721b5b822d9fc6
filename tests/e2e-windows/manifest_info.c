// SPDX-License-Identifier: GPL-3.0-or-later
// The application manifest embedded in a program, as Windows itself reads it
// when it starts the program: "manifest_info PROGRAM.exe" makes the
// activation context from the program's manifest resource and prints, one a
// line, "dpiAwareness VALUE", "dpiAware VALUE", "supportedOS {GUID}" for each
// system the manifest declares, and "assembly IDENTITY" for each assembly the
// context holds (the program's own and those it depends on). Exits 1 when
// the program has no manifest Windows accepts.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <shellapi.h>

static void print(const wchar_t* text)
{
    char utf8[4096];
    if (!WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL))
        utf8[0] = 0;
    fputs(utf8, stdout);
}

static void printSetting(HANDLE context, const wchar_t* ns, const wchar_t* name)
{
    wchar_t value[256];
    SIZE_T length = 0;
    if (QueryActCtxSettingsW(0, context, ns, name, value, 256, &length) && value[0]) {
        print(name);
        fputs(" ", stdout);
        print(value);
        fputs("\n", stdout);
    }
}

int main(void)
{
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc != 2)
        return 2;
    _setmode(_fileno(stdout), _O_BINARY);

    ACTCTXW request = { 0 };
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = argv[1];
    request.lpResourceName = MAKEINTRESOURCEW(1); // the manifest a program starts with
    HANDLE context = CreateActCtxW(&request);
    if (context == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "no manifest that Windows accepts (error %lu)\n", GetLastError());
        return 1;
    }

    printSetting(context, L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness");
    printSetting(context, L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware");

    // The systems the manifest declares. The list's elements grew a version
    // field in later Windows 10 (and in wine): their size follows from the
    // list's.
    SIZE_T size = 0;
    QueryActCtxW(0, context, NULL, CompatibilityInformationInActivationContext, NULL, 0, &size);
    unsigned char* list = size ? malloc(size) : NULL;
    if (list && QueryActCtxW(0, context, NULL, CompatibilityInformationInActivationContext, list, size, &size)
        && size >= sizeof(DWORD)) {
        const DWORD count = *(const DWORD*)list;
        const SIZE_T first = count && (size - 8) % count == 0 && (size - 8) / count == 32 ? 8 : 4;
        const SIZE_T stride = count ? (size - first) / count : 0;
        for (DWORD i = 0; stride >= sizeof(GUID) + sizeof(DWORD) && i < count; ++i) {
            const unsigned char* element = list + first + i * stride;
            GUID g;
            DWORD type;
            memcpy(&g, element, sizeof g);
            memcpy(&type, element + sizeof g, sizeof type);
            if (type != ACTCTX_COMPATIBILITY_ELEMENT_TYPE_OS)
                continue;
            printf("supportedOS {%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}\n", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
        }
    }
    free(list);

    // The context's details end in its paths: asked for their size first.
    size = 0;
    QueryActCtxW(0, context, NULL, ActivationContextDetailedInformation, NULL, 0, &size);
    ACTIVATION_CONTEXT_DETAILED_INFORMATION* detail = size ? malloc(size) : NULL;
    if (detail && QueryActCtxW(0, context, NULL, ActivationContextDetailedInformation, detail, size, &size)) {
        for (DWORD index = 1; index <= detail->ulAssemblyCount; ++index) {
            size = 0;
            QueryActCtxW(0, context, &index, AssemblyDetailedInformationInActivationContext, NULL, 0, &size);
            ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION* assembly = size ? malloc(size) : NULL;
            if (assembly
                && QueryActCtxW(
                    0, context, &index, AssemblyDetailedInformationInActivationContext, assembly, size, &size)
                && assembly->lpAssemblyEncodedAssemblyIdentity) {
                fputs("assembly ", stdout);
                print(assembly->lpAssemblyEncodedAssemblyIdentity);
                fputs("\n", stdout);
            }
            free(assembly);
        }
    }
    free(detail);
    ReleaseActCtx(context);
    return 0;
}
