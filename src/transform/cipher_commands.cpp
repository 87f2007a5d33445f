#include <windows.h>

#include "frontend/commands.h"
#include "transform/aes.h"
#include "transform/file_io_win.h"
#include "transform/rc4.h"

namespace batkit {

namespace {

// The frame of the three ciphers: open the input for reading (others may
// only read it), read it whole, transform it in place and, with the input
// still open, create the output and write the same number of bytes. An
// output naming the input file cannot be created while it is open, so the
// input stays as it was.
template <typename Transform>
void cipherFile(const Invocation& inv, Transform&& apply) {
    const win32::FileHandle in = transform::openForReading(inv.arg1);
    if (!in) return;
    auto data = transform::readWholeFile(in.get());
    if (!data) return;
    apply(data->data.get(), data->size);
    transform::writeNewFile(inv.arg2, data->data.get(), data->size);
}

Aes256Key passwordKey(const std::string& password) {
    const auto raw = aesKeyFromPassword(password);
    Aes256Key key;
    aes256ExpandKey(raw.data(), key);
    return key;
}

}  // namespace

// /aesencode input output password
// Enciphers the file with AES-256 (key: the 32 ASCII characters of the
// lower-case hexadecimal MD5 of the password) in ECB mode with ciphertext
// stealing; the output has the input's length. Files under 16 bytes are
// combined by XOR with the enciphered zero block. Prints nothing; writes
// nothing when the input is missing, empty, 2 GiB or larger or unreadable,
// or the output cannot be created (also when it names the input).
void cmdAesEncode(Invocation& inv) {
    const Aes256Key key = passwordKey(inv.arg3);
    cipherFile(inv, [&](uint8_t* p, size_t n) { aesEncodeBuffer(key, p, n); });
}

// /aesdecode input output password
// The exact inverse of /aesencode with the same password. Prints nothing;
// fails like /aesencode. A wrong password gives wrong bytes, not an error.
void cmdAesDecode(Invocation& inv) {
    const Aes256Key key = passwordKey(inv.arg3);
    cipherFile(inv, [&](uint8_t* p, size_t n) { aesDecodeBuffer(key, p, n); });
}

// /rc4 input output key
// Enciphers or deciphers (the same operation) the file with RC4, the key
// text's bytes taken cyclically; an empty key copies the file. Prints
// nothing; fails like /aesencode.
void cmdRc4(Invocation& inv) {
    cipherFile(inv, [&](uint8_t* p, size_t n) { rc4Transform(inv.arg3, p, n); });
}

}  // namespace batkit
