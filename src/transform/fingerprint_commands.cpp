// The four fingerprints of a file: MD5, SHA-1, SHA-256 and CRC-32. Each
// streams the file, of any size, in chunks, opened so that other programs
// may go on reading, writing and deleting it (a log in use is read as it
// is), and prints its fingerprint in hexadecimal. The three digests read on
// a second thread while digesting; /crc32 reads a file of 2 MiB or more
// with up to four threads on a machine with several processors. A file that
// cannot be opened (missing, a folder, no access, no disk file) prints
// nothing at once; a read error ends the data where it happened. The file
// is never changed.
#include <windows.h>

#include <atomic>
#include <optional>

#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "transform/crc32.h"
#include "transform/digest_text.h"
#include "transform/file_io_win.h"
#include "transform/md5.h"
#include "transform/sha1.h"
#include "transform/sha256.h"

namespace batkit {

namespace {

// Reads the file in chunks on a second thread while the caller digests the
// previous chunk: two chunk buffers take turns, so reading and digesting
// overlap. Reading ends with the first read that returns less than a chunk
// (a read error ends the data there too).
struct ChunkReader {
    HANDLE file;
    DWORD chunk;
    uint8_t* buffers[2];
    DWORD got[2] = {0, 0};
    std::atomic<bool> full[2] = {false, false};
    transform::Waker readerWaits;  // for an emptied buffer
    transform::Waker digestWaits;  // for a full one

    static DWORD WINAPI run(void* self) {
        auto& r = *static_cast<ChunkReader*>(self);
        for (int i = 0;; i ^= 1) {
            r.readerWaits.waitUntil([&] { return !r.full[i].load(std::memory_order_acquire); });
            if (!ReadFile(r.file, r.buffers[i], r.chunk, &r.got[i], nullptr)) r.got[i] = 0;
            const bool last = r.got[i] < r.chunk;
            r.full[i].store(true, std::memory_order_release);
            r.digestWaits.notify();
            if (last) return 0;
        }
    }
};

// Tests that the file opens for reading, then opens it again and feeds its
// bytes to sink chunk by chunk, on a reader thread when overlap is set (for
// digests slower than reading). false when the file cannot be opened or the
// buffers cannot be had; allocationFailed tells which.
template <typename Sink>
bool streamFile(const std::string& path, DWORD chunk, bool overlap, Sink&& sink, bool& allocationFailed) {
    allocationFailed = false;
    if (!transform::openForReading(path)) return false;
    const win32::FileHandle file = transform::openForReading(path);
    if (!file) return false;
    const auto first = transform::allocateBytes(chunk);
    const auto second = transform::allocateBytes(overlap ? chunk : 1);
    if (!first || !second) {
        allocationFailed = true;
        return false;
    }
    ChunkReader reader{file.get(), chunk, {first.get(), second.get()}};
    const win32::KernelHandle thread(overlap ? CreateThread(nullptr, 0, ChunkReader::run, &reader, 0, nullptr)
                                             : nullptr);
    if (!thread) {  // no second thread: read and digest in turn
        for (;;) {
            DWORD got = 0;
            if (!ReadFile(file.get(), first.get(), chunk, &got, nullptr)) break;
            if (got > 0) sink(first.get(), static_cast<size_t>(got));
            if (got < chunk) break;
        }
        return true;
    }
    for (int i = 0;; i ^= 1) {
        reader.digestWaits.waitUntil([&] { return reader.full[i].load(std::memory_order_acquire); });
        const DWORD got = reader.got[i];
        if (got > 0) sink(reader.buffers[i], static_cast<size_t>(got));
        if (got < chunk) break;
        reader.full[i].store(false, std::memory_order_release);
        reader.readerWaits.notify();
    }
    WaitForSingleObject(thread.get(), INFINITE);
    return true;
}

// CRC-32 of a file read by several threads at once. Copying from the
// system's file cache costs about twice the checksum itself, so the reads
// must run in parallel too: each worker has a handle of its own (reads
// through one synchronous handle are serialised by the system) and a
// buffer, claims the next chunk, reads it at its offset and sums it. The
// calling thread joins the chunk checksums in file order through a ring of
// slots. As with one reader, the data ends with the first chunk that comes
// back short (a read error ends it there too).
struct ParallelCrc {
    static constexpr unsigned kSlots = 16;
    static constexpr unsigned kMaxWorkers = 4;
    struct Slot {
        std::atomic<uint64_t> turn;   // the chunk that may fill this slot next
        std::atomic<uint64_t> ready{UINT64_MAX};  // the chunk it holds
        uint32_t crc = 0;
        DWORD got = 0;
    };
    struct Worker {
        ParallelCrc* owner;
        win32::FileHandle file;
        std::unique_ptr<uint8_t[]> buffer;
    };

    DWORD chunk;
    std::atomic<uint64_t> next{0};
    std::atomic<bool> stop{false};
    Slot slots[kSlots];

    explicit ParallelCrc(DWORD chunkSize) : chunk(chunkSize) {
        for (unsigned i = 0; i < kSlots; ++i) slots[i].turn.store(i, std::memory_order_relaxed);
    }

    static DWORD WINAPI run(void* self) {
        auto& w = *static_cast<Worker*>(self);
        ParallelCrc& c = *w.owner;
        while (!c.stop.load(std::memory_order_relaxed)) {
            const uint64_t k = c.next.fetch_add(1, std::memory_order_relaxed);
            Slot& slot = c.slots[k % kSlots];
            transform::spinUntil([&] {
                return slot.turn.load(std::memory_order_acquire) == k || c.stop.load(std::memory_order_relaxed);
            });
            if (slot.turn.load(std::memory_order_acquire) != k) return 0;  // stopped
            const uint64_t offset = k * c.chunk;
            OVERLAPPED at{};
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD got = 0;
            if (!ReadFile(w.file.get(), w.buffer.get(), c.chunk, &got, &at)) got = 0;
            slot.crc = crc32Update(0, w.buffer.get(), got);
            slot.got = got;
            slot.ready.store(k, std::memory_order_release);
            if (got < c.chunk) return 0;  // the end: no later chunk counts
        }
        return 0;
    }

    // The checksum, or nullopt when fewer than two workers could be set up
    // (the caller then reads alone).
    std::optional<uint32_t> sum(const std::string& path, unsigned workerCount) {
        Worker workers[kMaxWorkers]{};
        win32::KernelHandle threads[kMaxWorkers];
        unsigned ready = 0;
        for (unsigned i = 0; i < workerCount && i < kMaxWorkers; ++i) {
            workers[ready] = {this, transform::openForReading(path), transform::allocateBytes(chunk)};
            if (workers[ready].file && workers[ready].buffer) ++ready;
        }
        if (ready < 2) return std::nullopt;
        unsigned started = 0;
        for (unsigned i = 0; i < ready; ++i) {
            threads[started] = win32::KernelHandle(CreateThread(nullptr, 0, run, &workers[i], 0, nullptr));
            if (threads[started]) ++started;
        }
        std::optional<uint32_t> crc;
        if (started > 0) {  // even one worker finishes every chunk
            uint32_t total = 0;
            for (uint64_t k = 0;; ++k) {
                Slot& slot = slots[k % kSlots];
                transform::spinUntil([&] { return slot.ready.load(std::memory_order_acquire) == k; });
                total = crc32Combine(total, slot.crc, slot.got);
                const bool last = slot.got < chunk;
                slot.turn.store(k + kSlots, std::memory_order_release);
                if (last) break;
            }
            crc = total;
        }
        stop.store(true, std::memory_order_relaxed);
        for (unsigned i = 0; i < started; ++i) WaitForSingleObject(threads[i].get(), INFINITE);
        return crc;
    }
};

// Streams the file through the digest and prints its bytes as lower-case
// hexadecimal digits; nothing when the file cannot be read.
template <typename Digest, size_t kDigestSize>
void printDigest(Invocation& inv, DWORD chunk) {
    Digest digest;
    bool allocationFailed = false;
    if (!streamFile(inv.arg1, chunk, true, [&](const uint8_t* p, size_t n) { digest.update(p, n); }, allocationFailed))
        return;
    uint8_t bytes[kDigestSize];
    digest.finish(bytes);
    inv.result = hexLower(bytes, kDigestSize);
}

}  // namespace

// /md5 file: prints the MD5 of the file's bytes as 32 lower-case
// hexadecimal digits. Prints nothing when the file cannot be opened
// (missing, a folder, no access, locked for reading) or no chunk buffer is
// available.
void cmdMd5(Invocation& inv) { printDigest<Md5, 16>(inv, 1u << 20); }

// /sha1 file: prints the SHA-1 of the file's bytes as 40 lower-case
// hexadecimal digits. Prints nothing when the file cannot be opened or no
// chunk buffer is available.
void cmdSha1(Invocation& inv) { printDigest<Sha1, 20>(inv, 512u << 10); }

// /sha256 file: prints the SHA-256 of the file's bytes as 64 lower-case
// hexadecimal digits. Reads the file exactly as /sha1 does; prints nothing
// when the file cannot be opened or no chunk buffer is available.
void cmdSha256(Invocation& inv) { printDigest<Sha256, 32>(inv, 512u << 10); }

// /crc32 file: prints the CRC-32 of the file's bytes, taken as a signed
// 32-bit number and shown as 64-bit upper-case hexadecimal without leading
// zeros (so a checksum with the top bit set has 16 digits starting
// FFFFFFFF; an empty file gives 0). Prints nothing when the file cannot be
// opened, "0" when no chunk buffer is available.
void cmdCrc32(Invocation& inv) {
    constexpr DWORD kChunk = 512u << 10;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    if (system.dwNumberOfProcessors >= 2) {
        // Small files are not worth the threads.
        const win32::FileHandle file = transform::openForReading(inv.arg1);
        if (!file) return;
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file.get(), &size) && size.QuadPart >= 4 * int64_t{kChunk}) {
            ParallelCrc parallel(kChunk);
            if (const auto crc = parallel.sum(inv.arg1, system.dwNumberOfProcessors)) {
                inv.result = formatHex(static_cast<int32_t>(*crc));
                return;
            }
        }
    }
    uint32_t crc = 0;
    bool allocationFailed = false;
    if (!streamFile(inv.arg1, kChunk, false, [&](const uint8_t* p, size_t n) { crc = crc32Update(crc, p, n); },
                    allocationFailed)) {
        if (allocationFailed) inv.result = "0";
        return;
    }
    inv.result = formatHex(static_cast<int32_t>(crc));
}

}  // namespace batkit
