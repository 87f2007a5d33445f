// The LZMA packed file: 5 property bytes (5D 00 00 00 01: lc 3, lp 0, pb 2,
// 16 MiB dictionary), the LZMA1 stream without end marker, and the
// uncompressed size as 32-bit little-endian number at the end. Packing and
// unpacking stream: the data comes and goes through callbacks in pieces, so
// memory stays bounded whatever the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace batkit::transform {

// Fills buf with up to size bytes and sets got to the count (0 at the end
// of the data). false for a read error.
using LzmaRead = std::function<bool(uint8_t* buf, size_t size, size_t& got)>;
// Takes the next output bytes. false stops the work (it then fails).
using LzmaWrite = std::function<bool(const uint8_t* data, size_t size)>;

inline constexpr size_t kLzmaPropsSize = 5;
inline constexpr size_t kLzmaSizeFieldSize = 4;

// Packs the n (> 0, below 2^31) bytes that read delivers into a whole
// packed file given to write. false when the encoder fails, the data is
// not exactly n bytes, or properties and stream outgrow n + 512 bytes.
bool lzmaPackStream(uint64_t n, const LzmaRead& read, const LzmaWrite& write);

// The size the 4-byte size field names, or nullopt for 0 or above 2^31 - 1.
std::optional<uint32_t> lzmaSizeField(const uint8_t field[kLzmaSizeFieldSize]);

// Decodes the stream that read delivers (the bytes between the properties
// and the size field) for the 5 property bytes and the stored size n,
// giving the output to write. Returns the bytes produced: n, or fewer when
// an end marker comes first. nullopt for bad properties, damaged data, a
// stream that runs out before n bytes, a failed read or write, or too
// little memory for the dictionary.
std::optional<uint64_t> lzmaUnpackStream(const uint8_t props[kLzmaPropsSize], uint64_t n, const LzmaRead& read,
                                         const LzmaWrite& write);

// Output taken straight from the decoder's window by a writer that may
// still be writing a stretch while the decoder goes on. put hands over the
// next stretch of output; its bytes stay in place, unchanged, until
// waitWritten has returned for a total that covers them. waitWritten(total)
// returns true once the first total bytes of output are written, false
// once writing has failed (the writer then reads no handed-over byte any
// more). put returning false stops the work too.
struct LzmaWindowOutput {
    std::function<bool(const uint8_t* data, size_t size)> put;
    std::function<bool(uint64_t total)> waitWritten;
};

// lzmaUnpackStream for such a writer: the window holds slack bytes more
// than the dictionary (at most n in all), so the writer may lag behind the
// decoder by up to slack bytes before the decoder waits for it. Returns
// only after everything handed over is written or writing has failed.
std::optional<uint64_t> lzmaUnpackToWindow(const uint8_t props[kLzmaPropsSize], uint64_t n, const LzmaRead& read,
                                           const LzmaWindowOutput& output, size_t slack);

}  // namespace batkit::transform
