#include <windows.h>

#include <atomic>

#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "transform/crc32.h"
#include "transform/digest_text.h"
#include "transform/file_io_win.h"
#include "transform/md5.h"
#include "transform/sha1.h"

namespace batkit {

namespace {

// Reads the file in chunks on a second thread while the caller digests the
// previous chunk: two chunk buffers take turns, so reading and digesting
// overlap. Reading ends with the first read that returns less than a chunk
// (a read error ends the data there too). The turns are handed over with
// atomic flags and short spins: a kernel event per chunk costs more than
// digesting a chunk takes.
struct ChunkReader {
    HANDLE file;
    DWORD chunk;
    uint8_t* buffers[2];
    DWORD got[2] = {0, 0};
    std::atomic<bool> full[2] = {false, false};

    static void waitFor(const std::atomic<bool>& flag, bool value) {
        for (unsigned spins = 0; flag.load(std::memory_order_acquire) != value; ++spins) {
            if (spins < 2000) YieldProcessor();
            else SwitchToThread();
        }
    }

    static DWORD WINAPI run(void* self) {
        auto& r = *static_cast<ChunkReader*>(self);
        for (int i = 0;; i ^= 1) {
            waitFor(r.full[i], false);
            if (!ReadFile(r.file, r.buffers[i], r.chunk, &r.got[i], nullptr)) r.got[i] = 0;
            const bool last = r.got[i] < r.chunk;
            r.full[i].store(true, std::memory_order_release);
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
        ChunkReader::waitFor(reader.full[i], true);
        const DWORD got = reader.got[i];
        if (got > 0) sink(reader.buffers[i], static_cast<size_t>(got));
        if (got < chunk) break;
        reader.full[i].store(false, std::memory_order_release);
    }
    WaitForSingleObject(thread.get(), INFINITE);
    return true;
}

}  // namespace

// /md5 file
// Prints the MD5 of the file's bytes as 32 lower-case hexadecimal digits.
// Prints nothing when the file cannot be opened (missing, a folder, no
// access, locked for reading) or no chunk buffer is available.
void cmdMd5(Invocation& inv) {
    Md5 md5;
    bool allocationFailed = false;
    if (!streamFile(inv.arg1, 1u << 20, true, [&](const uint8_t* p, size_t n) { md5.update(p, n); }, allocationFailed))
        return;
    uint8_t digest[16];
    md5.finish(digest);
    inv.result = hexLower(digest, 16);
}

// /sha1 file
// Prints the SHA-1 of the file's bytes as 40 lower-case hexadecimal digits.
// Prints nothing when the file cannot be opened or no chunk buffer is
// available.
void cmdSha1(Invocation& inv) {
    Sha1 sha;
    bool allocationFailed = false;
    if (!streamFile(inv.arg1, 512u << 10, true, [&](const uint8_t* p, size_t n) { sha.update(p, n); }, allocationFailed))
        return;
    uint8_t digest[20];
    sha.finish(digest);
    inv.result = hexLower(digest, 20);
}

// /crc32 file
// Prints the CRC-32 of the file's bytes, taken as a signed 32-bit number
// and shown as 64-bit upper-case hexadecimal without leading zeros (so a
// checksum with the top bit set has 16 digits starting FFFFFFFF; an empty
// file gives 0). Prints nothing when the file cannot be opened, "0" when no
// chunk buffer is available.
void cmdCrc32(Invocation& inv) {
    uint32_t crc = 0;
    bool allocationFailed = false;
    if (!streamFile(inv.arg1, 512u << 10, false, [&](const uint8_t* p, size_t n) { crc = crc32Update(crc, p, n); },
                    allocationFailed)) {
        if (allocationFailed) inv.result = "0";
        return;
    }
    inv.result = formatHex(static_cast<int32_t>(crc));
}

}  // namespace batkit
