// SPDX-License-Identifier: GPL-3.0-or-later
// What Windows itself knows of another program's top-level window, found by
// its exact caption (UTF-8 on the command line), printed as UTF-8:
//   window_info rects CAPTION   window and client rectangles on the screen
//   window_info style CAPTION   "resizable", "fixed" or "none" border, "taskbar" or
//                               "no-taskbar" (as the shell decides), and "owner CAPTION"
//   window_info texts CAPTION   the text of each visible child control, one a line
//   window_info button CAPTION TEXT  where the enabled button whose text is
//                               TEXT is on the screen: "x y" of its centre, for a click
//   window_info list            the captions of all visible top-level windows
// Spaces at the end of a caption do not count. Several windows may have one caption (a message box over its
// program): "texts" and "button" look into each. Exits 1 when no visible window has the caption (or no button
// the text), so a script can wait for one by asking again.
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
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

struct Search {
    const wchar_t* caption;
    HWND found;
};

struct Windows {
    const wchar_t* caption;
    HWND found[16];
    int count;
};

// Whether `text` is `caption`, either with spaces at its end (the
// installer's pages add one to its caption).
static int sameCaption(const wchar_t* text, const wchar_t* caption)
{
    size_t a = wcslen(text), b = wcslen(caption);
    while (a && text[a - 1] == L' ')
        --a;
    while (b && caption[b - 1] == L' ')
        --b;
    return a == b && wcsncmp(text, caption, a) == 0;
}

static BOOL CALLBACK matchCaption(HWND window, LPARAM data)
{
    struct Windows* search = (struct Windows*)data;
    wchar_t text[1024];
    if (IsWindowVisible(window) && GetWindowTextW(window, text, 1024) && sameCaption(text, search->caption))
        search->found[search->count++] = window;
    return search->count < 16;
}

static BOOL CALLBACK printCaption(HWND window, LPARAM data)
{
    (void)data;
    wchar_t text[1024];
    if (IsWindowVisible(window) && GetWindowTextW(window, text, 1024)) {
        print(text);
        fputs("\n", stdout);
    }
    return TRUE;
}

static struct Windows findTopLevel(const wchar_t* caption)
{
    struct Windows search = { caption, { NULL }, 0 };
    EnumWindows(matchCaption, (LPARAM)&search);
    return search;
}

static BOOL CALLBACK printText(HWND child, LPARAM data)
{
    (void)data;
    wchar_t text[1024];
    if (IsWindowVisible(child) && GetWindowTextW(child, text, 1024)) {
        print(text);
        fputs("\n", stdout);
    }
    return TRUE;
}

static BOOL CALLBACK matchButton(HWND child, LPARAM data)
{
    struct Search* search = (struct Search*)data;
    wchar_t text[1024], kind[64];
    if (IsWindowVisible(child) && IsWindowEnabled(child) && GetClassNameW(child, kind, 64)
        && _wcsicmp(kind, L"Button") == 0 && GetWindowTextW(child, text, 1024)
        && wcscmp(text, search->caption) == 0) {
        search->found = child;
        return FALSE;
    }
    return TRUE;
}

int main(void)
{
    // The arguments as given, whatever the system's code page.
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2)
        return 2;
    _setmode(_fileno(stdout), _O_BINARY); // lines end in \n alone
    if (wcscmp(argv[1], L"list") == 0) {
        EnumWindows(printCaption, 0);
        return 0;
    }
    if (argc < 3)
        return 2;

    const struct Windows windows = findTopLevel(argv[2]);
    if (windows.count == 0)
        return 1;
    const HWND window = windows.found[0];
    if (wcscmp(argv[1], L"rects") == 0 && argc == 3) {
        RECT frame, client;
        POINT origin = { 0, 0 };
        GetWindowRect(window, &frame);
        GetClientRect(window, &client);
        ClientToScreen(window, &origin);
        printf("window %ld %ld %ld %ld\nclient %ld %ld %ld %ld\n", frame.left, frame.top, frame.right,
            frame.bottom, origin.x, origin.y, origin.x + client.right, origin.y + client.bottom);
        return 0;
    }
    if (wcscmp(argv[1], L"style") == 0 && argc == 3) {
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
        const HWND owner = GetWindow(window, GW_OWNER);
        puts((style & WS_THICKFRAME) ? "resizable" : (style & WS_DLGFRAME) ? "fixed" : "none");
        // The shell gives a button to a visible window that is unowned and
        // no tool window, or that asks for one.
        const int button = (exStyle & WS_EX_APPWINDOW) || (!owner && !(exStyle & WS_EX_TOOLWINDOW));
        puts(button ? "taskbar" : "no-taskbar");
        if (owner) {
            wchar_t text[1024] = L"";
            GetWindowTextW(owner, text, 1024);
            fputs("owner ", stdout);
            print(text);
            fputs("\n", stdout);
        }
        return 0;
    }
    if (wcscmp(argv[1], L"texts") == 0 && argc == 3) {
        for (int i = 0; i < windows.count; ++i)
            EnumChildWindows(windows.found[i], printText, 0);
        return 0;
    }
    if (wcscmp(argv[1], L"button") == 0 && argc == 4) {
        struct Search search = { argv[3], NULL };
        for (int i = 0; i < windows.count && !search.found; ++i)
            EnumChildWindows(windows.found[i], matchButton, (LPARAM)&search);
        RECT rect;
        if (!search.found || !GetWindowRect(search.found, &rect))
            return 1;
        printf("%ld %ld\n", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        return 0;
    }
    return 2;
}
