// Device contexts and the objects selected into them.
//   WindowDC        GetDC, given back with ReleaseDC for the same window
//   CreatedDC       CreateDC and CreateCompatibleDC, deleted with DeleteDC
//   SelectedObject  SelectObject, the previous object selected again
// Declare a SelectedObject after the DC it selects into, so that the DC's
// own object is back in place before the DC goes.
#pragma once

#include <windows.h>

#include <utility>

#include "win32/handle.h"

namespace batkit::win32 {

struct CreatedDCTraits {
    using Type = HDC;
    static Type invalid() { return nullptr; }
    static void close(Type h) { DeleteDC(h); }
};

using CreatedDC = UniqueHandle<CreatedDCTraits>;

// A window's (or, for NULL, the screen's) device context. ReleaseDC needs
// the window as well as the DC, so this holds both.
class WindowDC {
public:
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    ~WindowDC() { reset(); }

    HDC get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }
    void reset() {
        if (dc_) {
            LastErrorKept kept;
            ReleaseDC(window_, std::exchange(dc_, nullptr));
        }
    }

private:
    HWND window_;
    HDC dc_;
};

// Selects an object into a DC for the length of a scope. A failed
// selection (no DC, no object, or SelectObject refusing) restores nothing.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;
    ~SelectedObject() { reset(); }

    explicit operator bool() const { return previous_ != nullptr && previous_ != HGDI_ERROR; }
    // Selects the previous object again now instead of at the scope's end.
    void reset() {
        if (*this) {
            LastErrorKept kept;
            SelectObject(dc_, previous_);
        }
        previous_ = nullptr;
    }

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace batkit::win32
