// SPDX-License-Identifier: GPL-3.0-or-later
// Puts data on the clipboard as a plain Win32 program does, then exits (the
// system keeps it): "dib FILE.bmp" offers the BMP file's picture as CF_DIB,
// "text TEXT" offers CF_TEXT, "files PATH" offers the file as Explorer's
// Copy does (CF_HDROP).
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <shlobj.h>

static int offer(UINT format, const void* data, size_t size)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    void* bytes = memory ? GlobalLock(memory) : NULL;
    if (!bytes)
        return 1;
    memcpy(bytes, data, size);
    GlobalUnlock(memory);
    if (!OpenClipboard(NULL))
        return 1;
    EmptyClipboard();
    const int ok = SetClipboardData(format, memory) != NULL;
    CloseClipboard();
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    if (strcmp(argv[1], "text") == 0)
        return offer(CF_TEXT, argv[2], strlen(argv[2]) + 1);
    if (strcmp(argv[1], "files") == 0) {
        // DROPFILES, the name in the system's code page, a NUL, and one more.
        static char drop[sizeof(DROPFILES) + MAX_PATH + 2];
        const size_t length = strlen(argv[2]);
        if (length >= MAX_PATH)
            return 1;
        DROPFILES* header = (DROPFILES*)drop;
        header->pFiles = sizeof(DROPFILES);
        header->fWide = FALSE;
        memcpy(drop + sizeof(DROPFILES), argv[2], length + 1);
        return offer(CF_HDROP, drop, sizeof(DROPFILES) + length + 2);
    }
    if (strcmp(argv[1], "dib") != 0)
        return 2;
    FILE* file = fopen(argv[2], "rb");
    if (!file)
        return 1;
    static char bmp[4 * 1024 * 1024];
    const size_t size = fread(bmp, 1, sizeof bmp, file);
    fclose(file);
    // A DIB is the BMP file without its 14-byte file header.
    if (size <= 14 || bmp[0] != 'B' || bmp[1] != 'M')
        return 1;
    return offer(CF_DIB, bmp + 14, size - 14);
}
