// The writer behind /unlzma's decoder: it writes the decoder's output into
// the replacement file on a thread of its own, straight from the decoder's
// window, while the decoder goes on with the next stretch.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

#include "transform/file_io_win.h"
#include "transform/lzma_file.h"
#include "win32/handle.h"

namespace batkit::transform {

// Stretches handed over with put() are written in order, each in one
// piece, by a second thread; waitWritten() lets the producer wait until a
// stretch is out before it reuses the memory. Once a write fails, nothing
// further is written and put() and waitWritten() return false. Without a
// second thread, put() writes in the caller's thread.
class WindowWriter {
public:
    explicit WindowWriter(ReplacementFile& out);
    ~WindowWriter();  // waits for the write in flight
    WindowWriter(const WindowWriter&) = delete;
    WindowWriter& operator=(const WindowWriter&) = delete;

    // The data must stay unchanged until waitWritten() has covered it.
    bool put(const uint8_t* data, size_t size);
    // Waits until the first total bytes handed over are written; false once
    // a write failed (no handed-over byte is read after that).
    bool waitWritten(uint64_t total);
    // Waits for every write; true when each one succeeded.
    bool finish();

    LzmaWindowOutput output() {
        return {[this](const uint8_t* data, size_t size) { return put(data, size); },
                [this](uint64_t total) { return waitWritten(total); }};
    }

private:
    static DWORD WINAPI run(void* self);
    void stop();

    ReplacementFile& out_;
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;  // queue, count or state changed
    std::deque<std::pair<const uint8_t*, size_t>> queue_;
    uint64_t written_ = 0;
    bool failed_ = false;
    bool closing_ = false;
    win32::KernelHandle thread_;
};

}  // namespace batkit::transform
