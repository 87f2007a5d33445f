// The LZMA packed-file reader over the real SDK decoder, on arbitrary
// files. The stored size is honoured up to a memory cap; the decoder never
// reports more bytes than it was given room for, and feeding the stream in
// small pieces gives the same result as feeding it whole.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "transform/lzma_file.h"

using namespace batkit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto stored = lzmaStoredSize(data, size);
    if (!stored) return 0;
    if (*stored == 0 || *stored > 0x7FFFFFFFu) std::abort();
    constexpr size_t kCap = 1u << 20;  // keeps each run small and fast
    const size_t n = *stored > kCap ? kCap : *stored;
    std::vector<uint8_t> out(n);
    const auto produced = lzmaUnpack(data, size, out.data(), n);
    if (produced && *produced > n) std::abort();
    if (size < kLzmaPropsSize + kLzmaSizeFieldSize) return 0;

    // The same stream in pieces of 1 to 61 bytes, the sizes taken from the
    // stream's own bytes.
    const uint8_t* stream = data + kLzmaPropsSize;
    const size_t streamSize = size - kLzmaPropsSize - kLzmaSizeFieldSize;
    size_t at = 0;
    std::vector<uint8_t> pieces;
    const auto again = lzmaUnpackStream(
        data, n,
        [&](uint8_t* buf, size_t want, size_t& got) {
            const size_t step = 1 + (at < streamSize ? stream[at] % 61 : 0);
            got = std::min({want, streamSize - at, step});
            std::memcpy(buf, stream + at, got);
            at += got;
            return true;
        },
        [&](const uint8_t* p, size_t count) {
            pieces.insert(pieces.end(), p, p + count);
            return pieces.size() <= n;
        });
    if (produced.has_value() != again.has_value()) std::abort();
    if (produced && (*again != *produced || pieces.size() != *produced ||
                     !std::equal(pieces.begin(), pieces.end(), out.begin())))
        std::abort();
    return 0;
}
