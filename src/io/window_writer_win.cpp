/*
 * Queues pointers into the caller's memory and writes them out one by one, with one lock over the
 * queue, the byte count and the flags. put() adds a stretch, run() takes it and adds its size to
 * written_, and waitWritten() sleeps until that total is reached. Stopping goes through close(),
 * after which the thread empties the queue before it returns.
 */
#include "io/window_writer_win.h"

#include <new>

#include "win32/srw_lock.h"

namespace batkit::io {

WindowWriter::WindowWriter(ReplacementFile& out) : out_(out), thread_([this] { close(); }) {
    threaded_ = thread_.start([this] { run(); });
}

WindowWriter::~WindowWriter() { thread_.stopAndJoin(); }

bool WindowWriter::put(const uint8_t* data, size_t size) {
    if (!threaded_) {
        if (failed_ || !out_.write(data, size)) failed_ = true;
        else written_ += size;
        return !failed_;
    }
    win32::ExclusiveLock hold(lock_);
    if (failed_) return false;
    try {
        queue_.emplace_back(data, size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    WakeAllConditionVariable(&changed_);
    return true;
}

// With stretches of 100 and 50 bytes, a wait for 120 ends at 150, since the count grows by whole
// stretches; a total beyond what was handed over would not be reached.
bool WindowWriter::waitWritten(uint64_t total) {
    win32::ExclusiveLock hold(lock_);
    while (!failed_ && written_ < total) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    return !failed_;
}

bool WindowWriter::finish() {
    thread_.stopAndJoin();
    threaded_ = false;
    if (failed_ || !queue_.empty()) {
        // The write failed on the writing thread: its reason is the file's.
        SetLastError(out_.writeError() != 0 ? out_.writeError() : static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
        return false;
    }
    return true;
}

void WindowWriter::run() {
    win32::ExclusiveLock hold(lock_);
    for (;;) {
        while (queue_.empty() && !closing_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
        if (queue_.empty()) return;  // closing, and everything is out
        const auto [data, size] = queue_.front();
        queue_.pop_front();
        if (failed_) continue;  // nothing more after a failed write
        // The lock is free during the write, so the producer can queue more meanwhile.
        ReleaseSRWLockExclusive(&lock_);
        const bool ok = out_.write(data, size);
        AcquireSRWLockExclusive(&lock_);
        if (ok) written_ += size;
        else failed_ = true;
        WakeAllConditionVariable(&changed_);
    }
}

// The thread group's stop: the thread writes what is queued, then returns.
void WindowWriter::close() {
    win32::ExclusiveLock hold(lock_);
    closing_ = true;
    WakeAllConditionVariable(&changed_);
}

}  // namespace batkit::io
