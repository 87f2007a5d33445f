// RC4 stream cipher with the key bytes taken cyclically; the same call
// enciphers and deciphers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace batkit {

// XORs the data in place with the key stream. An empty key leaves the data
// unchanged.
void rc4Transform(std::string_view key, uint8_t* data, size_t size);

}  // namespace batkit
