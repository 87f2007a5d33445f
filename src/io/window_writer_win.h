// A writer for output that stays in the producer's memory until it is out:
// the producer hands over stretches of its own buffer (a decoder's window),
// a thread of the writer's writes them into the replacement file in order,
// and the producer waits only before it reuses a stretch.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "io/file_io_win.h"
#include "io/threads_win.h"

namespace batkit::io {

// Stretches handed over with put() are written in order, each in one
// piece, by a second thread; waitWritten() lets the producer wait until a
// stretch is out before it reuses the memory. Once a write fails, nothing
// further is written and put() and waitWritten() return false. Without a
// second thread, put() writes in the caller's thread.
class WindowWriter {
public:
    explicit WindowWriter(ReplacementFile& out);
    ~WindowWriter();  // writes what it holds, then ends its thread
    WindowWriter(const WindowWriter&) = delete;
    WindowWriter& operator=(const WindowWriter&) = delete;

    // The data must stay unchanged until waitWritten() has covered it.
    bool put(const uint8_t* data, size_t size);
    // Waits until the first total bytes handed over are written; false once
    // a write failed (no handed-over byte is read after that).
    bool waitWritten(uint64_t total);
    // Waits for every write; true when each one succeeded.
    bool finish();  // false leaves the failed write's reason as the last error

private:
    void run();
    void close();

    ReplacementFile& out_;
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;  // queue, count or state changed
    std::deque<std::pair<const uint8_t*, size_t>> queue_;
    uint64_t written_ = 0;
    bool failed_ = false;
    bool closing_ = false;
    bool threaded_ = false;
    ThreadGroup thread_;  // last: the thread ends before the state it uses
};

}  // namespace batkit::io
