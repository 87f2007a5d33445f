/*
 * Moves output writes to a second thread through a queue. put appends a stretch and wakes that
 * thread, which takes stretches from the front, writes them and adds their sizes to a running
 * total that waitWritten sleeps on. One lock guards the queue, total and flags. finish must come
 * after the last put, since it lets the thread drain the queue and end.
 */
#include "transform/lzma_output_win.h"

#include <new>

namespace batkit::transform {

namespace {

// Holds an SRW lock in exclusive mode for its lifetime.
class Exclusive {
public:
    explicit Exclusive(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~Exclusive() { ReleaseSRWLockExclusive(&lock_); }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;

private:
    SRWLOCK& lock_;
};

}  // namespace

WindowWriter::WindowWriter(ReplacementFile& out) : out_(out) {
    thread_ = win32::KernelHandle(CreateThread(nullptr, 0, run, this, 0, nullptr));
}

WindowWriter::~WindowWriter() { stop(); }

bool WindowWriter::put(const uint8_t* data, size_t size) {
    if (!thread_) {
        if (failed_ || !out_.write(data, size)) failed_ = true;
        else written_ += size;
        return !failed_;
    }
    Exclusive hold(lock_);
    if (failed_) return false;
    try {
        queue_.emplace_back(data, size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    WakeAllConditionVariable(&changed_);
    return true;
}

bool WindowWriter::waitWritten(uint64_t total) {
    // The loop checks again after each wake-up: with stretches of 100 and 50 bytes, a wait for 120
    // wakes at 100, sleeps on and returns at 150.
    Exclusive hold(lock_);
    while (!failed_ && written_ < total) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    return !failed_;
}

bool WindowWriter::finish() {
    stop();
    return !failed_ && queue_.empty();
}

DWORD WINAPI WindowWriter::run(void* self) {
    auto& w = *static_cast<WindowWriter*>(self);
    Exclusive hold(w.lock_);
    for (;;) {
        while (w.queue_.empty() && !w.closing_) SleepConditionVariableSRW(&w.changed_, &w.lock_, INFINITE, 0);
        if (w.queue_.empty()) return 0;  // closing, and everything is out
        const auto [data, size] = w.queue_.front();
        w.queue_.pop_front();
        if (w.failed_) continue;  // nothing more after a failed write
        // The lock is free during the slow write, so put can queue more meanwhile. The entry was
        // copied and popped before, so nothing here refers into the queue.
        ReleaseSRWLockExclusive(&w.lock_);
        const bool ok = w.out_.write(data, size);
        AcquireSRWLockExclusive(&w.lock_);
        if (ok) w.written_ += size;
        else w.failed_ = true;
        WakeAllConditionVariable(&w.changed_);
    }
}

void WindowWriter::stop() {
    // A second call, such as the destructor's after finish, ends here.
    if (!thread_) return;
    {
        Exclusive hold(lock_);
        closing_ = true;
        WakeAllConditionVariable(&changed_);
    }
    WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
}

}  // namespace batkit::transform
