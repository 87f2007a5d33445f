// The window commands. Each titled command looks its window up by the title
// in arg1, letter case ignored: the whole title, or with BATKIT_TITLE_MATCH
// its beginning or any part (the window nearest the top when several
// match), and does nothing when there is none or the setting cannot be
// used. The commands that take no title act on the console window the run
// shares with the script. None of them prints anything, and the results of
// the window-manager calls are not examined; only the wait commands print:
// 1 when what they wait for happened and 0 when the time ran out.
#include <windows.h>

#include <algorithm>
#include <optional>

#include "desktop/window_values.h"
#include "desktop/window_win.h"
#include "frontend/arguments.h"
#include "frontend/commands.h"
#include "settings/environment_win.h"
#include "win32/wide_text.h"

namespace batkit {

using desktop::applyOpacity;
using settings::TitleMatch;

namespace {

// How arg1 finds its window. Nothing (and a usage failure) when
// BATKIT_TITLE_MATCH holds a value it cannot use, or when the title is
// empty and would match every window by its beginning or a part.
std::optional<TitleMatch> titleMatch(Invocation& inv) {
    std::string value;
    const std::optional<TitleMatch> match = settings::titleMatch(value);
    if (!match) {
        inv.fail(Outcome::Usage, settings::badSettingReason(settings::kBatkitTitleMatch, value,
                                                            settings::titleMatchRefusal(value)) +
                                     "; no window was looked for");
        return std::nullopt;
    }
    if (*match != TitleMatch::Exact && inv.wide1.empty()) {
        inv.fail(Outcome::Usage, std::string("an empty title would match every window with ") +
                                     settings::kBatkitTitleMatch + " set; no window was looked for");
        return std::nullopt;
    }
    return match;
}

// The words of a failure line for the window arg1 finds.
std::string titleWords(const Invocation& inv, TitleMatch match) {
    switch (match) {
    case TitleMatch::Start: return "a title beginning with " + inQuotes(inv.arg1);
    case TitleMatch::Contains: return "a title containing " + inQuotes(inv.arg1);
    case TitleMatch::Exact: break;
    }
    return "the title " + inQuotes(inv.arg1);
}

// The top-level window the title finds; a window that is not there is a
// failure of its own kind.
HWND titled(Invocation& inv) {
    const std::optional<TitleMatch> match = titleMatch(inv);
    if (!match) return nullptr;
    HWND w = desktop::findTitledWindow(inv.wide1, *match);
    if (!w) inv.fail(Outcome::NotFound, "no window has " + titleWords(inv, *match));
    return w;
}

// Looks at the visible top-level windows every kWindowLookIntervalMs until
// one that the title finds is there (appear) or none is, for at most the
// seconds of arg2; prints 1 when that happened, 0 when the time ran out.
// A bad setting or a bad number of seconds prints nothing and waits not
// at all.
void waitForTitle(Invocation& inv, bool appear) {
    const std::optional<TitleMatch> match = titleMatch(inv);
    if (!match) return;
    int64_t seconds = desktop::kDefaultWaitSeconds;
    if (!inv.arg2.empty()) {
        seconds = readNumber(inv, inv.arg2);
        requireRange(inv, inv.arg2, seconds, 1, desktop::kMaxWaitSeconds);
        if (!isWholeNumber(inv.arg2) || seconds < 1 || seconds > desktop::kMaxWaitSeconds) return;
    }
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    for (;;) {
        const bool there = desktop::findTitledWindow(inv.wide1, *match, true) != nullptr;
        if (there == appear) {
            inv.result = "1";
            return;
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) break;
        Sleep(static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, desktop::kWindowLookIntervalMs)));
    }
    inv.result = "0";
    const std::string after = " after " + formatDecimal(seconds) + " s";
    inv.fail(Outcome::NotFound, appear ? "no visible window has " + titleWords(inv, *match) + after
                                       : "a visible window still has " + titleWords(inv, *match) + after);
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

// /waitforwindow title [seconds]: waits until a visible top-level window
// that the title finds exists (at once when one does), for 1 to 86400
// seconds, 10 when none are given.
void cmdWaitForWindow(Invocation& inv) { waitForTitle(inv, true); }

// /waitforwindowclose title [seconds]: waits until no visible top-level
// window that the title finds is left (a hidden one counts as gone).
void cmdWaitForWindowClose(Invocation& inv) { waitForTitle(inv, false); }

// /hideself: hides the console window (it stays hidden after the run).
void cmdHideSelf(Invocation& inv) {
    if (HWND w = ownConsole(inv)) ShowWindow(w, SW_HIDE);
}

// /showself: shows the console window again.
void cmdShowSelf(Invocation& inv) {
    if (HWND w = ownConsole(inv)) ShowWindow(w, SW_SHOW);
}

}  // namespace batkit
