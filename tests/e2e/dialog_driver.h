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
    explicit AsyncRun(std::string tail, DWORD timeoutMs = 20000);
    AsyncRun(const AsyncRun&) = delete;
    AsyncRun& operator=(const AsyncRun&) = delete;
    ~AsyncRun();
    RunResult finish();  // waits for the run to end

private:
    RunResult result_;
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

}  // namespace e2e
