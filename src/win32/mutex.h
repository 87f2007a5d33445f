// A named mutex held for the length of a scope: waited for on
// construction, released and closed at the end. A mutex whose holder ended
// without releasing it (killed, crashed) passes to the next waiter, so the
// lock never outlives the process that took it.
#pragma once

#include <windows.h>

#include <string>

#include "win32/handle.h"

namespace batkit::win32 {

class HeldMutex {
public:
    HeldMutex(const std::wstring& name, DWORD waitMs) : mutex_(CreateMutexW(nullptr, FALSE, name.c_str())) {
        if (!mutex_) return;
        const DWORD got = WaitForSingleObject(mutex_.get(), waitMs);
        held_ = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
    }
    HeldMutex(const HeldMutex&) = delete;
    HeldMutex& operator=(const HeldMutex&) = delete;
    ~HeldMutex() {
        if (held_) {
            LastErrorKept kept;
            ReleaseMutex(mutex_.get());
        }
    }
    explicit operator bool() const { return held_; }
    // The mutex could not even be made (a name the caller may not use).
    bool missing() const { return !mutex_; }

private:
    KernelHandle mutex_;
    bool held_ = false;
};

}  // namespace batkit::win32
