// The clipboard opened for the length of a scope: OpenClipboard on
// construction, CloseClipboard at the end when the open succeeded. Data
// read from the clipboard is valid only while it is open, so declare this
// before any lock on that data.
#pragma once

#include <windows.h>

#include "win32/last_error.h"

namespace batkit::win32 {

class ClipboardScope {
public:
    explicit ClipboardScope(HWND owner = nullptr) : open_(OpenClipboard(owner) != FALSE) {}
    ClipboardScope(const ClipboardScope&) = delete;
    ClipboardScope& operator=(const ClipboardScope&) = delete;
    ~ClipboardScope() {
        if (open_) {
            LastErrorKept kept;
            CloseClipboard();
        }
    }

    explicit operator bool() const { return open_; }

private:
    bool open_;
};

}  // namespace batkit::win32
