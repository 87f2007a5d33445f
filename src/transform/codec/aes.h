// AES-256 (FIPS-197) in ECB mode with ciphertext stealing over a whole
// buffer, and the password-to-key rule of the file cipher. Uses the
// processor's AES instructions when it has them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "transform/cpu_features.h"

namespace batkit::transform {

struct Aes256Key {
    uint32_t enc[60];               // round keys, big-endian words
    uint32_t dec[60];               // round keys of the equivalent inverse cipher
    alignas(16) uint8_t encBytes[240];  // the same as bytes in round order
    alignas(16) uint8_t decBytes[240];
};

void aes256ExpandKey(const uint8_t key[32], Aes256Key& out);

// The 32 ASCII codes of the lower-case hexadecimal MD5 of the password.
std::array<uint8_t, 32> aesKeyFromPassword(std::string_view password);

// Whole 16-byte blocks, each by itself, in place.
void aes256EncryptBlocks(const Aes256Key& key, uint8_t* data, size_t blocks, Accel accel = Accel::Auto);
void aes256DecryptBlocks(const Aes256Key& key, uint8_t* data, size_t blocks, Accel accel = Accel::Auto);

// The file transform in place: ECB over the whole blocks, a last partial
// block by ciphertext stealing, so the size stays n. Buffers shorter than
// one block are combined with the first n bytes of the enciphered zero
// block by XOR, the same in both directions, so decoding restores them.
void aesEncodeBuffer(const Aes256Key& key, uint8_t* data, size_t n, Accel accel = Accel::Auto);
void aesDecodeBuffer(const Aes256Key& key, uint8_t* data, size_t n, Accel accel = Accel::Auto);

// How many bytes at the end of an n-byte file the two functions above must
// see together (the last whole block and the partial one behind it, or a
// file under one block). Everything in front of them is whole blocks that
// may go through in pieces of any multiple of 16 bytes.
inline uint64_t aesTailSize(uint64_t n) { return n % 16 == 0 ? 0 : n < 16 ? n : 16 + n % 16; }

// True when Accel::Auto takes the AES-instruction path.
bool aesAccelerated();

}  // namespace batkit::transform
