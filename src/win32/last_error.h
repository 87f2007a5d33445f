// Keeps the calling thread's last error across a release: a caller that
// fails, lets an owner close its handle and then reads GetLastError() must
// read its own failure, not the outcome of the closing call.
#pragma once

#include <windows.h>

namespace batkit::win32 {

class LastErrorKept {
public:
    LastErrorKept() : error_(GetLastError()) {}
    LastErrorKept(const LastErrorKept&) = delete;
    LastErrorKept& operator=(const LastErrorKept&) = delete;
    ~LastErrorKept() { SetLastError(error_); }

private:
    DWORD error_;
};

}  // namespace batkit::win32
