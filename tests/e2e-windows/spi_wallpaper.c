// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the desktop wallpaper the system reports (SPI_GETDESKWALLPAPER),
// as UTF-8, into the file named by the first argument.
#include <stdio.h>
#include <windows.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    wchar_t wide[MAX_PATH] = { 0 };
    if (!SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, wide, 0))
        return 1;
    char utf8[4 * MAX_PATH] = { 0 };
    if (!WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, (int)sizeof utf8, NULL, NULL))
        return 1;
    FILE* out = fopen(argv[1], "wb");
    if (!out)
        return 1;
    fputs(utf8, out);
    return fclose(out) == 0 ? 0 : 1;
}
