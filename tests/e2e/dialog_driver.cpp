#include "e2e/dialog_driver.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace e2e {

namespace {

BOOL CALLBACK collectChild(HWND child, LPARAM all) {
    reinterpret_cast<std::vector<HWND>*>(all)->push_back(child);
    return TRUE;
}

struct Search {
    const std::function<bool(HWND)>* match;
    HWND found;
};

// Returning FALSE ends the enumeration, so the first visible match is kept. Hidden windows never
// reach the predicate.
BOOL CALLBACK matchTopLevel(HWND hwnd, LPARAM p) {
    auto* s = reinterpret_cast<Search*>(p);
    if (!IsWindowVisible(hwnd) || !(*s->match)(hwnd)) return TRUE;
    s->found = hwnd;
    return FALSE;
}

}  // namespace

// The thread writes through `this`, so it must start after result_ and endedAt_ are initialised;
// their declaration before thread_ ensures that. timeoutMs overrides the limit in options.
AsyncRun::AsyncRun(std::string tail, DWORD timeoutMs, RunOptions options)
    : thread_([this, tail = std::move(tail), timeoutMs, o = std::move(options)]() mutable {
          o.timeoutMs = timeoutMs;
          result_ = runRaw(tail, o);
          endedAt_ = GetTickCount();
      }) {}

// Destroying a joinable std::thread would terminate the test program, so an early return from a
// test waits here.
AsyncRun::~AsyncRun() {
    if (thread_.joinable()) thread_.join();
}

RunResult AsyncRun::finish() {
    if (thread_.joinable()) thread_.join();
    return result_;
}

std::string className(HWND hwnd) {
    char name[256] = {};
    GetClassNameA(hwnd, name, sizeof name);
    return name;
}

std::string windowText(HWND hwnd) {
    char text[1024] = {};
    // A hung window costs at most 5 seconds and leaves the text empty.
    SendMessageTimeoutA(hwnd, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                        nullptr);
    return text;
}

std::vector<HWND> childWindows(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(parent, collectChild, reinterpret_cast<LPARAM>(&children));
    return children;
}

HWND childById(HWND parent, int id, const char* cls) {
    for (HWND child : childWindows(parent))
        if (GetDlgCtrlID(child) == id && (!cls || lstrcmpiA(className(child).c_str(), cls) == 0)) return child;
    return nullptr;
}

HWND waitForTopLevel(const std::function<bool(HWND)>& match, DWORD timeoutMs) {
    // The unsigned difference stays right when the tick count wraps, and the do loop looks once
    // even with a timeout of 0.
    DWORD start = GetTickCount();
    do {
        Search s{&match, nullptr};
        EnumWindows(matchTopLevel, reinterpret_cast<LPARAM>(&s));
        if (s.found) return s.found;
        Sleep(50);
    } while (GetTickCount() - start < timeoutMs);
    return nullptr;
}

HWND waitForWindow(const std::string& cls, const std::string& title, DWORD timeoutMs) {
    return waitForTopLevel([&](HWND h) { return className(h) == cls && windowText(h) == title; }, timeoutMs);
}

RECT rectInParent(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void postKey(HWND hwnd, UINT vk, bool alt) {
    UINT scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    // Repeat count 1, scan code from bit 16, bit 29 for Alt held. Enter, scan code 0x1C, gives
    // 0x001C0001 down; bits 30 and 31 make the low half 0xC01C0001 up.
    LPARAM down = 1 | (static_cast<LPARAM>(scan) << 16) | (alt ? (1L << 29) : 0);
    LPARAM up = down | (1L << 30) | (1L << 31);
    PostMessageA(hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, down);
    PostMessageA(hwnd, alt ? WM_SYSKEYUP : WM_KEYUP, vk, up);
}

void postChars(HWND hwnd, const std::string& text) {
    // unsigned char keeps bytes above 0x7F from being sign-extended into the message parameter.
    for (unsigned char c : text) PostMessageA(hwnd, WM_CHAR, c, 1);
}

void clickButton(HWND button) { PostMessageA(button, BM_CLICK, 0, 0); }

HWND focusOf(HWND hwnd) {
    GUITHREADINFO info{};
    // The call fails unless cbSize is set; on failure the focus stays null and leaveBy falls back
    // to the dialog.
    info.cbSize = sizeof info;
    GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info);
    return info.hwndFocus;
}

const char* wayOutName(WayOut way) {
    switch (way) {
    case WayOut::CloseButton: return "close button";
    case WayOut::AltF4: return "Alt+F4";
    case WayOut::Escape: return "Escape";
    case WayOut::PostedClose: return "posted WM_CLOSE";
    case WayOut::CloseWindowCommand: return "/closewindow from another process";
    }
    return "?";
}

void leaveBy(WayOut way, HWND dialog, HWND keyTarget) {
    HWND focus = keyTarget ? keyTarget : focusOf(dialog);
    if (!focus) focus = dialog;
    switch (way) {
    case WayOut::CloseButton: PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case WayOut::AltF4: postKey(focus, VK_F4, true); break;
    case WayOut::Escape: postKey(focus, VK_ESCAPE); break;
    case WayOut::PostedClose: PostMessageA(dialog, WM_CLOSE, 0, 0); break;
    case WayOut::CloseWindowCommand: {
        RunOptions o;
        o.timeoutMs = 10000;
        RunResult r = runRaw("/closewindow \"" + windowText(dialog) + "\"", o);
        EXPECT_FALSE(r.timedOut) << "/closewindow did not return";
        break;
    }
    }
}

DWORD waitUntilGone(HWND hwnd, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    while (IsWindow(hwnd)) {
        if (GetTickCount() - start >= timeoutMs) return 0;
        Sleep(10);
    }
    return GetTickCount();
}

LeftRun runAndLeave(const std::string& tail, const std::function<HWND()>& find, WayOut way, const char* keyClass) {
    LeftRun left;
    AsyncRun run(tail, 15000);  // a run that never ends shows up as timed out
    HWND dialog = find();
    left.shown = dialog != nullptr;
    DWORD goneAt = 0;
    if (dialog) {
        Sleep(300);  // let the dialog settle into its message loop
        HWND keyTarget = nullptr;
        if (keyClass)
            for (HWND c : childWindows(dialog))
                if (!keyTarget && lstrcmpiA(className(c).c_str(), keyClass) == 0) keyTarget = c;
        leaveBy(way, dialog, keyTarget);
        goneAt = waitUntilGone(dialog);
        left.gone = goneAt != 0;
    }
    // Joining first makes endedAt() valid. An end at 1000 with goneAt 1010 gives -10 as a LONG,
    // which is clamped to 0.
    left.result = run.finish();
    // The run may end before the poll above notices the window is gone.
    if (goneAt) left.lingerMs = std::max(0L, static_cast<LONG>(run.endedAt() - goneAt));
    return left;
}

UnansweredRun runUnanswered(const std::string& tail, const std::function<HWND()>& find, const RunOptions& options,
                            const std::function<void(HWND)>& meanwhile) {
    UnansweredRun unanswered;
    unanswered.startedAt = GetTickCount();
    AsyncRun run(tail, 30000, options);
    if (HWND dialog = find()) {
        unanswered.shownAt = GetTickCount();
        if (meanwhile) meanwhile(dialog);
        for (DWORD now = GetTickCount(); now - unanswered.shownAt < 20000; Sleep(10), now = GetTickCount()) {
            if (!unanswered.hiddenAt && !IsWindowVisible(dialog)) unanswered.hiddenAt = now;
            if (!IsWindow(dialog)) {
                unanswered.goneAt = now;
                if (!unanswered.hiddenAt) unanswered.hiddenAt = now;
                break;
            }
        }
    }
    unanswered.result = run.finish();
    unanswered.endedAt = run.endedAt();
    return unanswered;
}

void expectEndedByTimeOut(const UnansweredRun& run, DWORD timeoutMs, const std::string& what) {
    ASSERT_NE(run.shownAt, 0u) << what << ": no window";
    ASSERT_NE(run.goneAt, 0u) << what << ": the window stayed";
    EXPECT_FALSE(run.result.timedOut) << what;
    // The clock starts in the run, before its window shows. The window is
    // hidden as its end begins: Wine without a window manager then waits two
    // seconds for one before the window is gone, however it is closed.
    EXPECT_GE(run.hiddenAt - run.startedAt, timeoutMs) << what << ": ended early";
    EXPECT_LE(run.hiddenAt - run.shownAt, timeoutMs + 1000) << what << ": ended late";
    EXPECT_LT(static_cast<LONG>(run.endedAt - run.goneAt), 1000) << what << ": the run went on";
}

}  // namespace e2e
