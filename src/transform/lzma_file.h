// The LZMA packed file: 5 property bytes (5D 00 00 00 01: lc 3, lp 0, pb 2,
// 16 MiB dictionary), the LZMA1 stream without end marker, and the
// uncompressed size as 32-bit little-endian number at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace batkit {

// Room the packed file of n bytes may take: the properties and the stream
// must fit in n + 512 bytes, the size field follows.
inline uint64_t lzmaPackCapacity(uint64_t n) { return n + 512 + 4; }

// Packs n (> 0) bytes into out, which holds lzmaPackCapacity(n) bytes.
// Returns the packed file's size, or nullopt when the encoder fails or the
// stream does not fit.
std::optional<size_t> lzmaPack(const uint8_t* in, size_t n, uint8_t* out);

// The uncompressed size a packed file of s bytes names, or nullopt when the
// file is too short or the size is 0 or above 2^31 - 1.
std::optional<size_t> lzmaStoredSize(const uint8_t* file, size_t s);

// Decodes the packed file into out (n = lzmaStoredSize bytes). Returns the
// bytes produced: n, or fewer when the stream ends with an end marker
// before. nullopt for bad properties, damaged data or a stream that runs
// out before n bytes.
std::optional<size_t> lzmaUnpack(const uint8_t* file, size_t s, uint8_t* out, size_t n);

}  // namespace batkit
