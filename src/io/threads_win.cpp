/*
 * Runs bodies on Win32 threads, passing each one through the heap to its thread, which frees it
 * after the run.
 */
#include "io/threads_win.h"

#include <new>

namespace batkit::io {

DWORD WINAPI ThreadGroup::entry(void* body) {
    const std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(body));
    (*run)();
    return 0;
}

bool ThreadGroup::start(std::function<void()> body) {
    try {
        // Room for the handle is made first, so push_back() cannot throw once the thread runs and
        // leave it unjoined.
        threads_.reserve(threads_.size() + 1);
        auto owned = std::make_unique<std::function<void()>>(std::move(body));
        win32::KernelHandle thread(CreateThread(nullptr, 0, entry, owned.get(), 0, nullptr));
        if (!thread) return false;
        owned.release();  // the thread's now
        threads_.push_back(std::move(thread));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void ThreadGroup::stopAndJoin() {
    if (threads_.empty()) return;
    stop_();
    for (auto& thread : threads_) WaitForSingleObject(thread.get(), INFINITE);
    threads_.clear();
}

}  // namespace batkit::io
