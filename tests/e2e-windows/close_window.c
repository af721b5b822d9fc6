// SPDX-License-Identifier: GPL-3.0-or-later
// Closes the top-level window captioned by the first argument as its close
// box does: WM_CLOSE. The caption is read from the wide command line, so a
// Japanese one arrives whole whatever the code page.
#include <windows.h>

#include <shellapi.h>

int main(void)
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count != 2)
        return 2;
    HWND window = FindWindowW(NULL, arguments[1]);
    LocalFree(arguments);
    if (!window)
        return 1;
    return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
}
