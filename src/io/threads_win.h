// The thread and wait primitives of the pipelines: waits that spin before
// they sleep, and a group of threads that is stopped and joined on every
// way out of the scope that owns it.
#pragma once

#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "win32/handle.h"
#include "win32/srw_lock.h"

namespace batkit::io {

// Waits until ready() holds, spinning briefly before giving the processor
// away: for waits of microseconds, where a kernel event per handover would
// cost more than the wait.
template <typename Ready>
void spinUntil(Ready&& ready) {
    for (unsigned spins = 0; !ready(); ++spins) {
        if (spins < 2000) YieldProcessor();
        else SwitchToThread();
    }
}

// Lets threads wait for a condition that other threads make true: a
// waiter spins for a while (about 20 ms unless told otherwise), then sleeps
// until notify() wakes it; notify() costs an atomic load while nobody
// sleeps. The pipelined threads hand over a piece every few milliseconds,
// and a thread woken from sleep arrives late enough to stall the other
// side, so such waits spin; a wait for a slow producer (the LZMA encoder
// gives a piece every few seconds) costs no processor time after the spin.
// Every change that can make a waiter's condition true is followed by
// notify(). Any number of threads may wait at once, each for a condition of
// its own.
class Waker {
public:
    static constexpr unsigned kDefaultSpinMicroseconds = 20000;

    explicit Waker(unsigned spinMicroseconds = kDefaultSpinMicroseconds) {
        LARGE_INTEGER frequency;
        spinTicks_ = QueryPerformanceFrequency(&frequency) ? frequency.QuadPart * spinMicroseconds / 1000000 : 0;
    }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    template <typename Ready>
    void waitUntil(Ready&& ready) {
        LARGE_INTEGER start, now;
        QueryPerformanceCounter(&start);
        for (unsigned spins = 1;; ++spins) {
            if (ready()) return;
            YieldProcessor();
            if (spins % 64 == 0) {
                QueryPerformanceCounter(&now);
                if (now.QuadPart - start.QuadPart >= spinTicks_) break;
            }
        }
        // Counted as a sleeper before the last look at the condition, so a
        // change made after that look is followed by a wake-up; the look
        // and the sleep happen under the lock that notify() passes through.
        sleepers_.fetch_add(1);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        {
            win32::ExclusiveLock hold(lock_);
            while (!ready()) SleepConditionVariableSRW(&wake_, &lock_, INFINITE, 0);
        }
        sleepers_.fetch_sub(1);
    }

    void notify() {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (sleepers_.load() == 0) return;
        { win32::ExclusiveLock pass(lock_); }
        WakeAllConditionVariable(&wake_);
    }

private:
    LONGLONG spinTicks_ = 0;
    std::atomic<int> sleepers_{0};
    SRWLOCK lock_ = SRWLOCK_INIT;
    CONDITION_VARIABLE wake_ = CONDITION_VARIABLE_INIT;
};

// Threads started for one piece of work and ended with it: the destructor
// (or stopAndJoin()) first calls stop, which must make every body return
// soon, then waits for each thread. Owners declare the group after the
// state its threads use, so the threads end before that state goes.
class ThreadGroup {
public:
    explicit ThreadGroup(std::function<void()> stop) : stop_(std::move(stop)) {}
    ~ThreadGroup() { stopAndJoin(); }
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Starts one more thread running body; false (and nothing runs) when
    // the system gives no thread or the memory for it is missing.
    bool start(std::function<void()> body);
    size_t size() const { return threads_.size(); }
    // Stops and joins every thread started so far; the group can then be
    // dropped or started again.
    void stopAndJoin();

private:
    static DWORD WINAPI entry(void* body);

    std::function<void()> stop_;
    std::vector<win32::KernelHandle> threads_;
};

}  // namespace batkit::io
