// Finding and answering the windows a running batkit.exe shows: the test
// starts the run on a thread, waits for its window, inspects it and answers
// it as a user would (keys, clicks, the close button), then collects the run.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"

namespace e2e {

// One batkit run on a thread of its own.
class AsyncRun {
public:
    explicit AsyncRun(std::string tail, DWORD timeoutMs = 20000, RunOptions options = {});
    AsyncRun(const AsyncRun&) = delete;
    AsyncRun& operator=(const AsyncRun&) = delete;
    ~AsyncRun();
    RunResult finish();  // waits for the run to end
    DWORD endedAt() const { return endedAt_; }  // GetTickCount when the run ended; valid after finish()

private:
    RunResult result_;
    DWORD endedAt_ = 0;
    std::thread thread_;
};

std::string className(HWND hwnd);
std::string windowText(HWND hwnd);
std::vector<HWND> childWindows(HWND parent);  // every descendant, in Z order
// The first descendant with that control id (and that class, when given).
HWND childById(HWND parent, int id, const char* cls = nullptr);
// A visible top-level window for which match is true, or null after timeoutMs.
HWND waitForTopLevel(const std::function<bool(HWND)>& match, DWORD timeoutMs = 15000);
HWND waitForWindow(const std::string& cls, const std::string& title, DWORD timeoutMs = 15000);
// A window's rectangle in its parent's client coordinates.
RECT rectInParent(HWND hwnd);

// Input posted to a window of the other process, as a keyboard would deliver it.
void postKey(HWND hwnd, UINT vk, bool alt = false);
void postChars(HWND hwnd, const std::string& text);
void clickButton(HWND button);  // BM_CLICK: the button notifies its parent as for a mouse click
// The control with the keyboard focus on the window's thread.
HWND focusOf(HWND hwnd);

// The ways a user or another script makes a dialog go away without
// answering it: the caption's close button, Alt+F4 and Escape (each posted
// as the system delivers it), a posted WM_CLOSE, and a WM_CLOSE sent by
// another process (`batkit /closewindow caption`, run to its end).
enum class WayOut { CloseButton, AltF4, Escape, PostedClose, CloseWindowCommand };
const char* wayOutName(WayOut way);
inline constexpr WayOut kEveryWayOut[] = {WayOut::CloseButton, WayOut::AltF4, WayOut::Escape, WayOut::PostedClose,
                                          WayOut::CloseWindowCommand};
// Keys go to keyTarget, or to the control that has the focus when it is null.
void leaveBy(WayOut way, HWND dialog, HWND keyTarget = nullptr);
// GetTickCount once the window no longer exists, or 0 after timeoutMs.
DWORD waitUntilGone(HWND hwnd, DWORD timeoutMs = 10000);

// One run whose window is made to go away by a WayOut. find waits for the
// run's window (null when it never came); keys go to its first control of
// class keyClass when one is given.
struct LeftRun {
    RunResult result;
    bool shown = false;
    bool gone = false;     // the window was destroyed within 5 seconds of the way out
    DWORD lingerMs = 0;    // how long the run went on after its window was gone
};
LeftRun runAndLeave(const std::string& tail, const std::function<HWND()>& find, WayOut way,
                    const char* keyClass = nullptr);

// One run whose window nobody answers: when it came, was hidden and went,
// and when the run ended (GetTickCount; 0 for what did not happen).
// meanwhile, when given, acts on the window once it is there (ticks a box,
// and the like).
struct UnansweredRun {
    RunResult result;
    DWORD startedAt = 0, shownAt = 0, hiddenAt = 0, goneAt = 0, endedAt = 0;
};
UnansweredRun runUnanswered(const std::string& tail, const std::function<HWND()>& find, const RunOptions& options,
                            const std::function<void(HWND)>& meanwhile = {});
// The window went away by its time-out of timeoutMs: its end began not
// before it and within a second of it, the window was destroyed, and the
// run ended within a second of that.
void expectEndedByTimeOut(const UnansweredRun& run, DWORD timeoutMs, const std::string& what);

}  // namespace e2e
