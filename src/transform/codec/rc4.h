// RC4 stream cipher with the key bytes taken cyclically; the same call
// enciphers and deciphers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace batkit::transform {

// The cipher's running state, so a long stream can go through in pieces.
struct Rc4State {
    uint32_t s[256];  // 32-bit cells: byte-sized loads and stores cost more on x86
    uint32_t i = 0, j = 0;
    bool copy = false;  // empty key: the data passes unchanged
};

Rc4State rc4Start(std::string_view key);

// XORs the next size bytes of the stream in place with the key stream.
void rc4Apply(Rc4State& state, uint8_t* data, size_t size);

// XORs the data in place with the key stream. An empty key leaves the data
// unchanged.
void rc4Transform(std::string_view key, uint8_t* data, size_t size);

}  // namespace batkit::transform
