#include <windows.h>

#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "transform/crc32.h"
#include "transform/digest_text.h"
#include "transform/file_io_win.h"
#include "transform/md5.h"
#include "transform/sha1.h"

namespace batkit {

namespace {

// Tests that the file opens for reading, then opens it again and feeds it
// to sink in chunks until the first read that returns less than a chunk (a
// read error ends the data there too). false when the file cannot be
// opened or the chunk buffer cannot be had; allocationFailed tells which.
template <typename Sink>
bool streamFile(const std::string& path, size_t chunk, Sink&& sink, bool& allocationFailed) {
    allocationFailed = false;
    if (!transform::openForReading(path)) return false;
    const win32::FileHandle file = transform::openForReading(path);
    if (!file) return false;
    const auto buffer = transform::allocateBytes(chunk);
    if (!buffer) {
        allocationFailed = true;
        return false;
    }
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buffer.get(), static_cast<DWORD>(chunk), &got, nullptr)) break;
        if (got > 0) sink(buffer.get(), static_cast<size_t>(got));
        if (got < chunk) break;
    }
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
    if (!streamFile(inv.arg1, 1u << 20, [&](const uint8_t* p, size_t n) { md5.update(p, n); }, allocationFailed))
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
    if (!streamFile(inv.arg1, 512u << 10, [&](const uint8_t* p, size_t n) { sha.update(p, n); }, allocationFailed))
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
    if (!streamFile(inv.arg1, 512u << 10, [&](const uint8_t* p, size_t n) { crc = crc32Update(crc, p, n); },
                    allocationFailed)) {
        if (allocationFailed) inv.result = "0";
        return;
    }
    inv.result = formatHex(static_cast<int32_t>(crc));
}

}  // namespace batkit
