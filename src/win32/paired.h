// Runs a closing call when the scope ends, for the Win32 pairs that have no
// handle of their own (OpenClipboard/CloseClipboard, timeBeginPeriod/
// timeEndPeriod, EnableWindow(FALSE)/EnableWindow(TRUE), ...).
#pragma once

#include <utility>

namespace batkit::win32 {

template <typename F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (active_) f_();
    }
    void dismiss() { active_ = false; }

private:
    F f_;
    bool active_ = true;
};

}  // namespace batkit::win32
