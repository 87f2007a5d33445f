// target_window: a real top-level window for the end-to-end tests to act on,
// which writes down what happens to it.
//
//   target_window.exe TITLE LOGFILE [--ask-on-close] [--multiline]
//
// Opens a WS_OVERLAPPEDWINDOW titled TITLE at (100, 100), 400 x 300. The top
// half of its client area is an edit control that holds the keyboard focus
// (one line, or with --multiline several, Enter making a new one; Ctrl+A
// selects all of it); the
// bottom half is the window's own client area (class "BatkitTarget",
// CS_DBLCLKS) where mouse clicks land. The window and the edit are Unicode
// windows, so characters arrive as the UTF-16 units they were typed as.
// Low-level keyboard and mouse hooks record the injected events themselves.
//
// LOGFILE gets one line per event, appended and flushed at once; it is opened
// with read and write sharing so a test can read it while the window runs.
// Numbers are hexadecimal unless noted:
//   ready HWND EDITHWND          the window is shown and the edit has the focus
//   close                        WM_CLOSE arrived
//   answer N                     --ask-on-close: WM_CLOSE first asks "Close
//                                the window?" in a message box titled
//                                "target_window question"; N is the decimal
//                                button id (IDYES 6 closes, IDNO 7 keeps it)
//   syscommand CODE              WM_SYSCOMMAND, wParam & 0xFFF0
//   char CODE                    WM_CHAR at the edit control (a UTF-16 unit)
//   mouse NAME X Y               lbuttondown, lbuttonup, lbuttondblclk and the
//                                rbutton ones in the bottom half; client
//                                coordinates, decimal
//   key down|up VK SCAN EXTRA    the low-level keyboard hook
//   llmouse NAME X Y EXTRA       the low-level mouse hook, button messages
//                                only; screen coordinates, decimal
//   destroyed                    WM_DESTROY; the program then ends
//
// The window closes like any other (WM_CLOSE, /closewindow), and a test may
// simply terminate the process.
#include <windows.h>

#include <shellapi.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>

#include "win32/handle.h"

namespace {

batkit::win32::FileHandle g_log;
HWND g_edit = nullptr;
WNDPROC g_editProc = nullptr;
bool g_askOnClose = false;

void logLine(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line - 1, format, args);
    va_end(args);
    if (n < 0) return;
    if (n > static_cast<int>(sizeof line) - 2) n = sizeof line - 2;
    line[n++] = '\n';
    DWORD put;
    WriteFile(g_log.get(), line, static_cast<DWORD>(n), &put, nullptr);
    FlushFileBuffers(g_log.get());
}

const char* buttonName(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN: return "lbuttondown";
    case WM_LBUTTONUP: return "lbuttonup";
    case WM_LBUTTONDBLCLK: return "lbuttondblclk";
    case WM_RBUTTONDOWN: return "rbuttondown";
    case WM_RBUTTONUP: return "rbuttonup";
    case WM_RBUTTONDBLCLK: return "rbuttondblclk";
    default: return nullptr;
    }
}

LRESULT CALLBACK keyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const bool up = wParam == WM_KEYUP || wParam == WM_SYSKEYUP;
        logLine("key %s %X %X %lX", up ? "up" : "down", static_cast<unsigned>(k->vkCode),
                static_cast<unsigned>(k->scanCode), static_cast<unsigned long>(k->dwExtraInfo));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK mouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* m = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
        if (const char* name = buttonName(static_cast<UINT>(wParam)))
            logLine("llmouse %s %ld %ld %lX", name, m->pt.x, m->pt.y, static_cast<unsigned long>(m->dwExtraInfo));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK editProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) logLine("char %X", static_cast<unsigned>(wParam));
    // Ctrl+A selects everything, as in most editors (the system's edit
    // control leaves that to its program).
    if (message == WM_KEYDOWN && wParam == 'A' && (GetKeyState(VK_CONTROL) & 0x8000)) {
        SendMessageW(hwnd, EM_SETSEL, 0, -1);
        return 0;
    }
    return CallWindowProcW(g_editProc, hwnd, message, wParam, lParam);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (const char* name = buttonName(message)) {
        logLine("mouse %s %d %d", name, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return 0;
    }
    switch (message) {
    case WM_SIZE: {
        RECT r;
        GetClientRect(hwnd, &r);
        if (g_edit) MoveWindow(g_edit, 0, 0, r.right, r.bottom / 2, TRUE);
        return 0;
    }
    case WM_SETFOCUS:
        if (g_edit) SetFocus(g_edit);
        return 0;
    case WM_SYSCOMMAND:
        logLine("syscommand %X", static_cast<unsigned>(wParam & 0xFFF0));
        break;
    case WM_CLOSE:
        logLine("close");
        if (g_askOnClose) {
            int answer = MessageBoxW(hwnd, L"Close the window?", L"target_window question", MB_YESNO);
            logLine("answer %d", answer);
            if (answer != IDYES) return 0;
        }
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        logLine("destroyed");
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) {
        std::fprintf(stderr, "usage: target_window TITLE LOGFILE [--ask-on-close] [--multiline]\n");
        return 2;
    }
    bool multiline = false;
    for (int i = 3; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--ask-on-close") == 0) g_askOnClose = true;
        if (std::wcscmp(argv[i], L"--multiline") == 0) multiline = true;
    }
    g_log.reset(CreateFileW(argv[2], FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!g_log) return 3;

    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"BatkitTarget";
    RegisterClassW(&wc);

    HWND window = CreateWindowExW(0, L"BatkitTarget", argv[1], WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr,
                                  nullptr, instance, nullptr);
    if (!window) return 4;
    const DWORD editStyle = multiline ? ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL : ES_AUTOHSCROLL;
    g_edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | editStyle, 0, 0, 10, 10, window,
                             nullptr, instance, nullptr);
    g_editProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(g_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc)));
    HHOOK keys = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHook, instance, 0);
    HHOOK mice = SetWindowsHookExW(WH_MOUSE_LL, mouseHook, instance, 0);

    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    SetForegroundWindow(window);
    SetFocus(g_edit);
    logLine("ready %lX %lX", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)),
            static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(g_edit)));

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (keys) UnhookWindowsHookEx(keys);
    if (mice) UnhookWindowsHookEx(mice);
    LocalFree(argv);
    return 0;
}
