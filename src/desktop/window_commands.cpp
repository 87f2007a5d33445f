// The window commands. Each titled command looks its window up by the whole
// title in arg1 (letter case ignored) and does nothing when there is none;
// the commands that take no title act on the console window the run shares
// with the script. None of them prints anything, and the results of the
// window-manager calls are not examined.
#include <windows.h>

#include "desktop/window_win.h"
#include "frontend/arguments.h"
#include "frontend/commands.h"
#include "win32/wide_text.h"

namespace batkit {

using desktop::applyOpacity;

namespace {

// The top-level window with that whole title; a window that is not there
// is a failure of its own kind.
HWND titled(Invocation& inv) {
    HWND w = desktop::findTitledWindow(inv.wide1);
    if (!w) inv.fail(Outcome::NotFound, "no window has the title " + inQuotes(inv.arg1));
    return w;
}

HWND ownConsole(Invocation& inv) {
    HWND w = GetConsoleWindow();
    if (!w) inv.fail(Outcome::NotFound, "batkit runs without a console window");
    return w;
}

// A percentage that applyOpacity takes; out of range changes nothing.
int32_t percentage(Invocation& inv, const std::string& text) {
    const int32_t value = readNumber32(inv, text);
    requireRange(inv, text, value, 0, 100);
    return value;
}

}  // namespace

// /closewindow title: sends WM_CLOSE and waits until the window has handled
// it, including any question it asks first. Whether it closes is its own
// decision.
void cmdCloseWindow(Invocation& inv) {
    if (HWND w = titled(inv)) SendMessageA(w, WM_CLOSE, 0, 0);
}

// /disablewindow title: turns off mouse and keyboard input to the window.
void cmdDisableWindow(Invocation& inv) {
    if (HWND w = titled(inv)) EnableWindow(w, FALSE);
}

// /enablewindow title: turns input to the window back on.
void cmdEnableWindow(Invocation& inv) {
    if (HWND w = titled(inv)) EnableWindow(w, TRUE);
}

// /hidewindow title: hides the window.
void cmdHideWindow(Invocation& inv) {
    if (HWND w = titled(inv)) ShowWindow(w, SW_HIDE);
}

// /showwindow title: shows the window in its current size and position.
void cmdShowWindow(Invocation& inv) {
    if (HWND w = titled(inv)) ShowWindow(w, SW_SHOW);
}

// /minimizewindow title: posts the system command "minimize" and does not
// wait for the window to react.
void cmdMinimizeWindow(Invocation& inv) {
    if (HWND w = titled(inv)) PostMessageA(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
}

// /maximizewindow title: posts the system command "maximize".
void cmdMaximizeWindow(Invocation& inv) {
    if (HWND w = titled(inv)) PostMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
}

// /movewindow title x y: moves the top-left corner to (x, y), keeping the
// window's size; missing coordinates count as 0. Also activates and raises it.
void cmdMoveWindow(Invocation& inv) {
    HWND w = titled(inv);
    if (!w) return;
    RECT r{};
    GetWindowRect(w, &r);
    SetWindowPos(w, HWND_TOP, readNumber32(inv, inv.arg2), readNumber32(inv, inv.arg3), r.right - r.left,
                 r.bottom - r.top, 0);
}

// /resizewindow title x y width height: sets position and outer size in one
// step; missing numbers count as 0 (the platform's minimum size applies).
// Also activates and raises the window.
void cmdResizeWindow(Invocation& inv) {
    if (HWND w = titled(inv))
        SetWindowPos(w, HWND_TOP, readNumber32(inv, inv.arg2), readNumber32(inv, inv.arg3), readNumber32(inv, inv.arg4),
                     readNumber32(inv, inv.arg5), 0);
}

// /setforegroundwindow title: brings the window to the foreground.
void cmdSetForegroundWindow(Invocation& inv) {
    if (HWND w = titled(inv)) SetForegroundWindow(w);
}

// /setwindowtitle title newtitle: replaces the title (an empty one too).
void cmdSetWindowTitle(Invocation& inv) {
    if (HWND w = titled(inv)) SetWindowTextW(w, win32::asWide(inv.wide2).c_str());
}

// /windowontop title: makes the window always-on-top (there is no undo).
void cmdWindowOnTop(Invocation& inv) {
    if (HWND w = titled(inv)) SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
}

// /maketoolwindow title: hides the window, replaces its whole extended style
// with WS_EX_TOOLWINDOW (so an earlier transparency is gone) and shows it
// again.
void cmdMakeToolWindow(Invocation& inv) {
    HWND w = titled(inv);
    if (!w) return;
    ShowWindow(w, SW_HIDE);
    SetWindowLongA(w, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
    ShowWindow(w, SW_SHOW);
}

// /setwindowtransparency title percentage: makes the window layered with
// that opacity (100 opaque, 0 invisible); outside 0..100 nothing changes.
void cmdSetWindowTransparency(Invocation& inv) {
    if (HWND w = titled(inv)) applyOpacity(w, percentage(inv, inv.arg2));
}

// /setconsoletransparency percentage: the same for the console window the
// run shares with its script; nothing without a console window.
void cmdSetConsoleTransparency(Invocation& inv) {
    const int32_t value = percentage(inv, inv.arg1);
    if (HWND w = ownConsole(inv)) applyOpacity(w, value);
}

// /hideself: hides the console window (it stays hidden after the run).
void cmdHideSelf(Invocation& inv) {
    if (HWND w = ownConsole(inv)) ShowWindow(w, SW_HIDE);
}

// /showself: shows the console window again.
void cmdShowSelf(Invocation& inv) {
    if (HWND w = ownConsole(inv)) ShowWindow(w, SW_SHOW);
}

}  // namespace batkit
