// Holds a slim reader/writer lock in exclusive mode for the scope: the
// AcquireSRWLockExclusive/ReleaseSRWLockExclusive pair.
#pragma once

#include <windows.h>

namespace batkit::win32 {

class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~ExclusiveLock() { ReleaseSRWLockExclusive(&lock_); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK& lock_;
};

}  // namespace batkit::win32
