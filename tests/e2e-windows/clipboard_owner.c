// SPDX-License-Identifier: GPL-3.0-or-later
// Puts data on the clipboard as a plain Win32 program does, then exits (the
// system keeps it): "dib FILE.bmp" offers the BMP file's picture as CF_DIB,
// "text TEXT" offers CF_TEXT, "files PATH" offers the file as Explorer's
// Copy does (CF_HDROP), "big WIDTHxHEIGHT" offers a black 32-bit CF_DIB of
// that size. "hung" offers a CF_DIB to be rendered when asked for, prints
// "ready" and then hangs: it answers no message until it is killed.
// "read" prints the clipboard's text (CF_UNICODETEXT) as UTF-8.
#include <stdio.h>
#include <stdlib.h>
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

static int hang(void)
{
    HWND window = CreateWindowExW(
        0, L"STATIC", L"hung owner", 0, 0, 0, 1, 1, HWND_MESSAGE, NULL, GetModuleHandleW(NULL), NULL);
    if (!window || !OpenClipboard(window))
        return 1;
    EmptyClipboard();
    SetClipboardData(CF_DIB, NULL); // rendered on demand: never
    CloseClipboard();
    puts("ready");
    fflush(stdout);
    Sleep(INFINITE);
    return 0;
}

static int big(const char* size)
{
    long width = 0, height = 0;
    if (sscanf(size, "%ldx%ld", &width, &height) != 2 || width <= 0 || height <= 0)
        return 2;
    const SIZE_T bytes = sizeof(BITMAPINFOHEADER) + (SIZE_T)width * (SIZE_T)height * 4;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    BITMAPINFOHEADER* header = memory ? GlobalLock(memory) : NULL;
    if (!header)
        return 1;
    header->biSize = sizeof *header;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_RGB;
    header->biSizeImage = (DWORD)(bytes - sizeof *header);
    GlobalUnlock(memory);
    if (!OpenClipboard(NULL))
        return 1;
    EmptyClipboard();
    const int ok = SetClipboardData(CF_DIB, memory) != NULL;
    CloseClipboard();
    return ok ? 0 : 1;
}

static int readText(void)
{
    if (!OpenClipboard(NULL))
        return 1;
    int status = 1;
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const wchar_t* text = data ? GlobalLock(data) : NULL;
    if (text) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
        char* utf8 = size > 0 ? malloc((size_t)size) : NULL;
        if (utf8 && WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, size, NULL, NULL)) {
            fwrite(utf8, 1, strlen(utf8), stdout);
            status = 0;
        }
        free(utf8);
        GlobalUnlock(data);
    }
    CloseClipboard();
    return status;
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "hung") == 0)
        return hang();
    if (argc == 2 && strcmp(argv[1], "read") == 0)
        return readText();
    if (argc != 3)
        return 2;
    if (strcmp(argv[1], "big") == 0)
        return big(argv[2]);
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
