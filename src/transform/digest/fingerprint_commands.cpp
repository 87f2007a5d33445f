// The fingerprints of a file: MD5, SHA-1, SHA-256 and CRC-32. Each
// streams the file, of any size, in chunks, opened so that other programs
// may go on reading, writing and deleting it (a log in use is read as it
// is), and prints its fingerprint in hexadecimal. The digests read on
// a second thread while digesting; /crc32 reads a file of 2 MiB or more
// with up to four threads on a machine with several processors. A file that
// cannot be opened (missing, a folder, no access, no disk file) prints
// nothing at once (a failure to open, of its kind); a read error ends the
// data where it happened. The file is never changed.
#include <windows.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "io/file_io_win.h"
#include "io/pipeline_win.h"
#include "transform/digest/crc32.h"
#include "transform/digest/digest_text.h"
#include "transform/digest/md5.h"
#include "transform/digest/sha1.h"
#include "transform/digest/sha256.h"

namespace batkit {

namespace {

// Tests that the file opens for reading, then opens it again and feeds its
// bytes to sink chunk by chunk, on a reader thread when overlap is set (for
// digests slower than reading). false when the file cannot be opened or the
// buffers cannot be had; allocationFailed tells which, and inv has the
// failure.
using ChunkSink = std::function<void(const uint8_t* data, size_t size)>;
bool streamFile(Invocation& inv, DWORD chunk, bool overlap, const ChunkSink& sink, bool& allocationFailed) {
    allocationFailed = false;
    const std::u16string& path = inv.wide1;
    win32::FileHandle file = io::openForReading(path);
    if (file) file = io::openForReading(path);
    if (!file) {
        inv.failFile("open", inv.arg1, GetLastError());
        return false;
    }
    io::PipelinedReader reader(file.get(), chunk, overlap);
    if (!reader.ok()) {
        allocationFailed = true;
        inv.failNoMemory();
        return false;
    }
    for (;;) {
        size_t got = 0;
        const uint8_t* data = reader.next(got);
        if (got > 0) sink(data, got);
        if (got < chunk) {
            // The fingerprint of what was read is printed as before; the
            // read error that cut the data short is the run's failure.
            if (const uint32_t error = reader.readError()) inv.failFile("read", inv.arg1, error);
            return true;
        }
    }
}

// CRC-32 of a file read by several threads at once. Copying from the
// system's file cache costs about twice the checksum itself, so the reads
// must run in parallel too: each worker has a handle of its own (reads
// through one synchronous handle are serialised by the system) and a
// buffer, takes the next chunk, reads it at its offset and sums it. The
// calling thread joins the chunk checksums in file order. As with one
// reader, the data ends with the first chunk that comes back short (a read
// error ends it there too).
class ParallelCrc {
public:
    explicit ParallelCrc(DWORD chunk) : chunk_(chunk) {}

    // The checksum, or nullopt when fewer than two workers could be set up
    // (the caller then reads alone).
    std::optional<uint32_t> sum(const std::u16string& path, unsigned workerCount) {
        unsigned ready = 0;
        for (unsigned i = 0; i < workerCount && i < kMaxWorkers; ++i) {
            workers_[ready] = {io::openForReading(path), io::allocateBytes(chunk_)};
            if (workers_[ready].file && workers_[ready].buffer) ++ready;
        }
        if (ready < 2) return std::nullopt;
        // A chunk takes microseconds: the waits spin rather than sleep.
        io::OrderedRing ring(kSlots, io::Waker::kDefaultSpinMicroseconds);
        if (ring.start(ready, [this](unsigned worker, uint64_t k) { sumChunk(workers_[worker], k); }) == 0)
            return std::nullopt;  // even one worker finishes every chunk
        for (uint64_t k = 0; k < kSlots; ++k) ring.post(k);
        uint32_t total = 0;
        for (uint64_t k = 0;; ++k) {
            ring.waitDone(k);
            const Chunk& done = chunks_[k % kSlots];
            total = transform::crc32Combine(total, done.crc, done.got);
            if (done.got < chunk_) break;
            ring.post(k + kSlots);
        }
        return total;
    }

    // The error of a read that failed (it ended the data), 0 for none.
    uint32_t readError() const { return readError_.load(std::memory_order_relaxed); }

private:
    static constexpr unsigned kSlots = 16;
    static constexpr unsigned kMaxWorkers = 4;
    struct Chunk {
        uint32_t crc = 0;
        DWORD got = 0;
    };
    struct Worker {
        win32::FileHandle file;
        std::unique_ptr<uint8_t[]> buffer;
    };

    void sumChunk(Worker& w, uint64_t k) {
        const uint64_t offset = k * chunk_;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(w.file.get(), w.buffer.get(), chunk_, &got, &at)) {
            got = 0;
            // The chunks posted ahead run past the end, where a read at an
            // offset fails with ERROR_HANDLE_EOF: the data ends, nothing failed.
            if (const DWORD error = GetLastError(); error != ERROR_HANDLE_EOF)
                readError_.store(error, std::memory_order_relaxed);
        }
        Chunk& out = chunks_[k % kSlots];
        out.crc = transform::crc32Update(0, w.buffer.get(), got);
        out.got = got;
    }

    DWORD chunk_;
    std::atomic<uint32_t> readError_{0};
    Chunk chunks_[kSlots];
    Worker workers_[kMaxWorkers];
};

// Streams the file through the digest and prints its bytes as lower-case
// hexadecimal digits; nothing when the file cannot be read.
template <typename Digest, size_t kDigestSize>
void printDigest(Invocation& inv, DWORD chunk) {
    Digest digest;
    bool allocationFailed = false;
    if (!streamFile(inv, chunk, true, [&](const uint8_t* p, size_t n) { digest.update(p, n); }, allocationFailed))
        return;
    uint8_t bytes[kDigestSize];
    digest.finish(bytes);
    inv.result = transform::hexLower(bytes, kDigestSize);
}

}  // namespace

// /md5 file: prints the MD5 of the file's bytes as 32 lower-case
// hexadecimal digits. Prints nothing when the file cannot be opened
// (missing, a folder, no access, locked for reading) or no chunk buffer is
// available.
void cmdMd5(Invocation& inv) { printDigest<transform::Md5, 16>(inv, 1u << 20); }

// /sha1 file: prints the SHA-1 of the file's bytes as 40 lower-case
// hexadecimal digits. Prints nothing when the file cannot be opened or no
// chunk buffer is available.
void cmdSha1(Invocation& inv) { printDigest<transform::Sha1, 20>(inv, 512u << 10); }

// /sha256 file: prints the SHA-256 of the file's bytes as 64 lower-case
// hexadecimal digits. Reads the file exactly as /sha1 does; prints nothing
// when the file cannot be opened or no chunk buffer is available.
void cmdSha256(Invocation& inv) { printDigest<transform::Sha256, 32>(inv, 512u << 10); }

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
        const win32::FileHandle file = io::openForReading(inv.wide1);
        if (!file) return inv.failFile("open", inv.arg1, GetLastError());
        LARGE_INTEGER size{};
        if (GetFileSizeEx(file.get(), &size) && size.QuadPart >= 4 * int64_t{kChunk}) {
            ParallelCrc parallel(kChunk);
            if (const auto crc = parallel.sum(inv.wide1, system.dwNumberOfProcessors)) {
                if (const uint32_t error = parallel.readError()) inv.failFile("read", inv.arg1, error);
                inv.result = formatHex(static_cast<int32_t>(*crc));
                return;
            }
        }
    }
    uint32_t crc = 0;
    bool allocationFailed = false;
    if (!streamFile(inv, kChunk, false, [&](const uint8_t* p, size_t n) { crc = transform::crc32Update(crc, p, n); },
                    allocationFailed)) {
        if (allocationFailed) inv.result = "0";
        return;
    }
    inv.result = formatHex(static_cast<int32_t>(crc));
}

}  // namespace batkit
