// The file ciphers: AES-256 both ways and RC4. All go through
// cipherFile below: the input of 1 byte to 2 GiB - 1 stays open to the end,
// and the output is written in pieces into a temporary file beside it that
// replaces it only when every piece went through; the output is exactly as
// long as the input. They print nothing. An input that is missing, empty,
// too large, a folder or no disk file, a read error, or an output that is
// the input file itself, read-only or cannot be created leaves no output
// file and an existing output as it was.
#include <windows.h>

#include "frontend/commands.h"
#include "io/file_io_win.h"
#include "io/pipeline_win.h"
#include "transform/codec/aes.h"
#include "transform/codec/rc4.h"
#include "win32/wide_text.h"

namespace batkit {

namespace {

// The frame of the three ciphers: open the input for reading (others may
// only read it) and keep it open to the end; refuse an output that is the
// input file itself; then read, transform and write the file in pieces
// through two reused buffers (one piece is written while the next is read
// and transformed) into a temporary file beside the output, which replaces
// the output when every piece went through. The last tailSize
// bytes are transformed as one piece (AES ciphertext stealing).
template <typename Transform>
void cipherFile(Invocation& inv, uint64_t (*tailSize)(uint64_t), Transform&& apply) {
    const win32::FileHandle in = io::openForReading(inv.wide1);
    if (!in) return inv.failFile("open", inv.arg1, GetLastError());
    const auto size = io::streamableSize(in.get());
    if (!size) return inv.failFile("read", inv.arg1, GetLastError());
    if (io::sameFile(in.get(), inv.wide2))
        return inv.fail(Outcome::Usage, "the output " + inQuotes(inv.arg2) + " is the input file");
    constexpr size_t kPiece = 4u << 20;  // a multiple of the AES block
    io::ReplacementFile out(inv.wide2);
    if (!out.ok()) return inv.failFile("write", inv.arg2, GetLastError());
    io::PipelinedWriter writer(out, kPiece);
    if (!writer.ok()) return inv.failNoMemory();
    const uint64_t tail = tailSize(*size);
    auto step = [&](size_t n) {
        uint8_t* buffer = writer.next();
        if (!io::readExactly(in.get(), buffer, n)) {
            inv.failFile("read", inv.arg1, GetLastError());
            return false;
        }
        apply(buffer, n);
        if (writer.submit(n)) return true;
        inv.failFile("write", inv.arg2, GetLastError());
        return false;
    };
    for (uint64_t left = *size - tail; left > 0;) {
        const size_t n = left < kPiece ? static_cast<size_t>(left) : kPiece;
        if (!step(n)) return;
        left -= n;
    }
    if (tail > 0 && !step(static_cast<size_t>(tail))) return;
    if (!writer.finish()) return inv.failFile("write", inv.arg2, GetLastError());
    if (!out.commit()) inv.failFile("replace", inv.arg2, GetLastError());
}

uint64_t noTail(uint64_t) { return 0; }

// The password or key (argument 3) as bytes of the ANSI code page, whatever
// console the run has: a file enciphered from one window deciphers from any
// other, and from runs without a console.
std::string keyText(Invocation& inv) {
    if (win32::textIsAnsi()) return inv.text(3);
    bool lost = false;
    std::string bytes = win32::toCodePage(inv.wide3, CP_ACP, &lost);
    if (lost) inv.fail(Outcome::Usage, "argument 3 holds characters the ANSI code page lacks; they were read as ?");
    return bytes;
}

transform::Aes256Key passwordKey(const std::string& password) {
    const auto raw = transform::aesKeyFromPassword(password);
    transform::Aes256Key key;
    transform::aes256ExpandKey(raw.data(), key);
    return key;
}

}  // namespace

// /aesencode input output password: enciphers the file with AES-256 (key:
// the 32 ASCII characters of the lower-case hexadecimal MD5 of the
// password's bytes in the ANSI code page)
// in ECB mode with ciphertext stealing; the output has the input's length.
// Files under 16 bytes are combined by XOR with the enciphered zero block.
// Prints nothing; writes nothing when the input is missing, empty, 2 GiB or
// larger or unreadable, or the output cannot be created or names the input
// file.
void cmdAesEncode(Invocation& inv) {
    const transform::Aes256Key key = passwordKey(keyText(inv));
    cipherFile(inv, transform::aesTailSize, [&](uint8_t* p, size_t n) { transform::aesEncodeBuffer(key, p, n); });
}

// /aesdecode input output password: the exact inverse of /aesencode with
// the same password. Prints nothing; fails like /aesencode. A wrong password
// gives wrong bytes, not an error.
void cmdAesDecode(Invocation& inv) {
    const transform::Aes256Key key = passwordKey(keyText(inv));
    cipherFile(inv, transform::aesTailSize, [&](uint8_t* p, size_t n) { transform::aesDecodeBuffer(key, p, n); });
}

// /rc4 input output key: enciphers or deciphers (the same operation) the
// file with RC4, the key text's bytes taken cyclically; an empty key copies
// the file. Prints nothing; fails like /aesencode.
void cmdRc4(Invocation& inv) {
    transform::Rc4State state = transform::rc4Start(keyText(inv));
    cipherFile(inv, noTail, [&](uint8_t* p, size_t n) { transform::rc4Apply(state, p, n); });
}

}  // namespace batkit
