// The input dialog run in this process, under an owner window of the test:
// destroying the owner destroys the dialog with it, and the dialog's loop
// must end then too, also when the destruction comes from a message sent
// by another thread (which GetMessageA handles without returning).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "desktop/input_requester_win.h"

namespace {

constexpr UINT kDestroyYourself = WM_APP + 1;

LRESULT CALLBACK ownerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kDestroyYourself) {
        DestroyWindow(hwnd);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND makeOwner() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ownerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BatkitTestOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, wc.lpszClassName, "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100,
                                 nullptr, nullptr, wc.hInstance, nullptr);
    SetForegroundWindow(owner);
    return owner;
}

}  // namespace

TEST(InputRequesterInProcess, OwnerDestroyedFromAnotherThreadEndsTheDialog) {
    HWND owner = makeOwner();
    ASSERT_TRUE(owner);
    if (GetForegroundWindow() != owner) GTEST_SKIP() << "the test's window cannot become the foreground window";

    std::atomic<bool> returned{false};
    std::atomic<HWND> dialog{nullptr};
    std::atomic<bool> ownedByTest{false};
    std::atomic<DWORD> lingerMs{0};
    DWORD dialogThread = GetCurrentThreadId();
    std::thread closer([&] {
        HWND d = nullptr;
        for (int i = 0; i < 500 && !d; ++i, Sleep(10)) d = FindWindowA("InputRequester", "owned");
        dialog = d;
        if (!d) {
            PostThreadMessageA(dialogThread, WM_QUIT, 0, 0);
            return;
        }
        ownedByTest = GetWindow(d, GW_OWNER) == owner;
        // Handled inside the dialog's GetMessageA. When another program took
        // the foreground first, the dialog has no owner and is closed instead.
        if (ownedByTest) SendMessageA(owner, kDestroyYourself, 0, 0);
        else SendMessageA(d, WM_CLOSE, 0, 0);
        DWORD goneAt = GetTickCount();
        while (!returned && GetTickCount() - goneAt < 3000) Sleep(10);
        lingerMs = GetTickCount() - goneAt;
        // Wake a loop that did not notice, so that a failure does not hang the test.
        if (!returned) PostThreadMessageA(dialogThread, WM_QUIT, 0, 0);
    });
    const batkit::desktop::InputAnswer answer = batkit::desktop::runInputRequester({L"owned", L"Question", L"abc", false});
    returned = true;
    closer.join();

    ASSERT_TRUE(dialog.load());
    EXPECT_LT(lingerMs.load(), 1000u);
    if (!ownedByTest) {
        DestroyWindow(owner);
        GTEST_SKIP() << "another window took the foreground before the dialog chose its owner";
    }
    EXPECT_FALSE(IsWindow(owner));
    EXPECT_FALSE(answer.text.has_value());
}
