// File reading and writing shared by the transform commands: inputs read
// in pieces, and outputs written into a temporary file that takes the
// output's place only when every piece went through, so no partial output
// is ever left behind.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "win32/handle.h"

namespace batkit::transform {

// The streaming commands count sizes in signed 32 bits: 2 GiB and more is
// out of their range.
inline constexpr uint64_t kWholeFileLimit = 0x7fffffff;

// A heap block of n bytes that is not zero-filled first; nullptr when the
// memory is not available.
std::unique_ptr<uint8_t[]> allocateBytes(size_t n);


// The path for the wide-character file API: the single-byte text in the
// ANSI code page as UTF-16, made absolute with the \\?\ prefix when it is
// too long for the plain form (so it may exceed MAX_PATH).
std::wstring widePath(const std::string& path);
// An absolute wide path with the \\?\ prefix (\\?\UNC\ for a share),
// for names found while walking a tree, which may be longer than MAX_PATH
// or end in a dot or a space. Empty when the path cannot be made absolute.
std::wstring extendedPath(const std::wstring& path);

// Size of an existing file; nullopt for a missing path, a folder or a
// device.
std::optional<uint64_t> existingFileSize(const std::string& path);

// Opens an existing disk file for reading. Other processes may go on
// reading, writing and deleting it (a log file in use is read as it is).
// Devices, pipes and consoles are refused before anything is opened where
// the name shows them, and by the handle's type otherwise: an invalid
// handle, as for a missing file.
win32::FileHandle openForReading(const std::string& path);
win32::FileHandle openForReading(const std::wstring& path);

// Reads exactly size bytes; false on a read error or an early end.
bool readExactly(HANDLE file, uint8_t* data, size_t size);

// Opens an input of 1 byte to 2 GiB - 1 for the streaming commands (it
// must be an existing file, not a folder); its size goes to size. An
// invalid handle otherwise.
win32::FileHandle openStreamableInput(const std::string& path, uint64_t& size);

// Size of an open file that the streaming commands take: 1 byte to
// 2 GiB - 1; nullopt otherwise.
std::optional<uint64_t> streamableSize(HANDLE file);

// Output written piece by piece into a temporary file in the target's
// folder; commit() puts it in place of the target (replacing an existing
// file) only when every write succeeded. Otherwise the temporary file is
// deleted and an existing target keeps its content. A target that is
// read-only, a folder or a device is refused: ok() is false from the start
// and nothing is created. readable opens the temporary file for reading
// too, for writers that read back what they wrote (the zip writer).
class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target, bool readable = false);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool ok() const { return ok_; }
    bool write(const uint8_t* data, size_t size);
    // The temporary file, for writers that seek and read it themselves
    // (and then decide themselves whether to commit).
    HANDLE handle() const { return file_.get(); }
    // Closes the temporary file and moves it over the target; true on success.
    bool commit();

private:
    void discard();

    std::string target_;
    std::wstring wideTarget_;  // absolute
    std::wstring temp_;
    bool pending_ = false;     // the temporary file is marked for deletion
    win32::FileHandle file_;
    bool ok_ = false;
    bool committed_ = false;
};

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

// Lets one thread wait for a condition that another thread makes true:
// the waiter spins for up to about 20 ms, then sleeps on an event that
// notify() sets only while the waiter sleeps. The pipelined threads hand
// over a piece every few milliseconds, and a thread woken from an event
// arrives late enough to stall the other side, so such waits spin; a wait
// for a slow producer (the LZMA encoder gives a piece every few seconds)
// costs no processor time after the first 20 ms. Every change that can make
// the condition true is followed by notify().
class Waker {
public:
    Waker() : event_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
        LARGE_INTEGER frequency;
        spinTicks_ = QueryPerformanceFrequency(&frequency) ? frequency.QuadPart / 50 : 0;
    }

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
        while (!ready()) {
            sleeping_.store(true);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (ready()) break;
            if (event_) WaitForSingleObject(event_.get(), INFINITE);
            else SwitchToThread();
        }
        sleeping_.store(false);
    }

    void notify() {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (sleeping_.exchange(false) && event_) SetEvent(event_.get());
    }

private:
    win32::KernelHandle event_;
    LONGLONG spinTicks_ = 0;
    std::atomic<bool> sleeping_{false};
};

// Writes pieces into a ReplacementFile on a second thread while the caller
// fills the next piece, so producing and writing overlap: two buffers take
// turns. Without a second thread the pieces are written in the caller's.
class PipelinedWriter {
public:
    PipelinedWriter(ReplacementFile& out, size_t capacity);
    ~PipelinedWriter();  // waits for the writes in flight
    PipelinedWriter(const PipelinedWriter&) = delete;
    PipelinedWriter& operator=(const PipelinedWriter&) = delete;

    // false when the buffers are not available.
    bool ok() const { return buffers_[1] != nullptr; }
    // The buffer to fill next, capacity bytes; waits until it is written.
    uint8_t* next();
    // Hands the first size bytes of next() over; false once a write failed.
    bool submit(size_t size);
    // Instead of next() and submit(): copies the bytes in, handing each
    // buffer over once it is full. false once a write failed.
    bool put(const uint8_t* data, size_t size);
    // Hands over what put() left in the last buffer, then waits for all
    // writes; true when every one succeeded.
    bool finish();

private:
    static DWORD WINAPI run(void* self);
    void stopThread();

    ReplacementFile& out_;
    std::unique_ptr<uint8_t[]> buffers_[2];
    size_t capacity_;
    size_t filled_ = 0;  // bytes put() has copied into the current buffer
    size_t sizes_[2] = {0, 0};
    std::atomic<bool> full_[2] = {false, false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> closing_{false};
    Waker writerWaits_;    // for a full buffer or the end
    Waker producerWaits_;  // for an emptied buffer
    int turn_ = 0;
    win32::KernelHandle thread_;
};

// True when both names lead to the same existing file (also through other
// links to it); the second is opened without any access for the check.
bool sameFile(HANDLE open, const std::string& path);

}  // namespace batkit::transform
