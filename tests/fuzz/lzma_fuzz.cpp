// The LZMA packed-file reader over the real SDK decoder, on arbitrary
// files. The stored size is honoured up to a memory cap; the decoder never
// reports more bytes than it was given room for, and feeding the stream in
// small pieces gives the same result as feeding it whole.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "io/file_size.h"
#include "transform/lzma/lzma_file.h"

using namespace batkit::transform;

namespace {

// Decodes the stream for n bytes of output, handing it over in pieces of
// the sizes step gives (0: all that is asked for); the output goes to out.
std::optional<uint64_t> unpack(const uint8_t* file, size_t size, size_t n, const std::function<size_t(size_t at)>& step,
                               std::vector<uint8_t>& out) {
    const uint8_t* stream = file + kLzmaPropsSize;
    const size_t streamSize = size - kLzmaPropsSize - kLzmaSizeFieldSize;
    size_t at = 0;
    return lzmaUnpackStream(
        file, n,
        [&](uint8_t* buf, size_t want, size_t& got) {
            const size_t piece = step(at);
            got = std::min({want, streamSize - at, piece == 0 ? want : piece});
            std::memcpy(buf, stream + at, got);
            at += got;
            return true;
        },
        [&](const uint8_t* p, size_t count) {
            out.insert(out.end(), p, p + count);
            return out.size() <= n;
        });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kLzmaPropsSize + kLzmaSizeFieldSize) return 0;
    const auto stored = lzmaSizeField(data + size - kLzmaSizeFieldSize);
    if (!stored) return 0;
    if (*stored == 0 || *stored > batkit::io::kMaxFileSize) std::abort();
    constexpr size_t kCap = 1u << 20;  // keeps each run small and fast
    const size_t n = *stored > kCap ? kCap : *stored;
    std::vector<uint8_t> out;
    const auto produced = unpack(data, size, n, [](size_t) { return size_t{0}; }, out);
    if (produced && (*produced > n || out.size() != *produced)) std::abort();

    // The same stream in pieces of 1 to 61 bytes, the sizes taken from the
    // stream's own bytes.
    const uint8_t* stream = data + kLzmaPropsSize;
    const size_t streamSize = size - kLzmaPropsSize - kLzmaSizeFieldSize;
    std::vector<uint8_t> pieces;
    const auto again = unpack(
        data, size, n, [&](size_t at) { return size_t{1} + (at < streamSize ? stream[at] % 61 : 0); }, pieces);
    if (produced.has_value() != again.has_value()) std::abort();
    if (produced && (*again != *produced || pieces != out)) std::abort();
    return 0;
}
