// Windows this program creates, and the window state it changes for a while.
//   Window           CreateWindowEx, destroyed with DestroyWindow; release()
//                    when something else (the window's own procedure)
//                    destroyed it already
//   AcceleratorTable CreateAcceleratorTable, DestroyAcceleratorTable
//   DisabledWindow   a window disabled (EnableWindow FALSE) and enabled
//                    again at the end; a window that was disabled already
//                    is left as it is, then and at the end
#pragma once

#include <windows.h>

#include <utility>

#include "win32/handle.h"

namespace batkit::win32 {

struct WindowTraits {
    using Type = HWND;
    static Type invalid() { return nullptr; }
    static void close(Type h) { DestroyWindow(h); }
};

struct AcceleratorTableTraits {
    using Type = HACCEL;
    static Type invalid() { return nullptr; }
    static void close(Type h) { DestroyAcceleratorTable(h); }
};

using Window = UniqueHandle<WindowTraits>;
using AcceleratorTable = UniqueHandle<AcceleratorTableTraits>;

class DisabledWindow {
public:
    DisabledWindow() = default;
    explicit DisabledWindow(HWND window) : window_(window && IsWindowEnabled(window) ? window : nullptr) {
        if (window_) EnableWindow(window_, FALSE);
    }
    DisabledWindow(const DisabledWindow&) = delete;
    DisabledWindow& operator=(const DisabledWindow&) = delete;
    DisabledWindow(DisabledWindow&& other) noexcept : window_(std::exchange(other.window_, nullptr)) {}
    DisabledWindow& operator=(DisabledWindow&& other) noexcept {
        if (this != &other) {
            reset();
            window_ = std::exchange(other.window_, nullptr);
        }
        return *this;
    }
    ~DisabledWindow() { reset(); }

    explicit operator bool() const { return window_ != nullptr; }
    // Enables the window again now; later calls do nothing. Safe to call
    // from a message the enabling itself sends.
    void reset() {
        if (window_) {
            LastErrorKept kept;
            EnableWindow(std::exchange(window_, nullptr), TRUE);
        }
    }

private:
    HWND window_ = nullptr;
};

}  // namespace batkit::win32
