#include "transform/lzma_file.h"

#include "transform/lzma_sdk.h"

namespace batkit {

namespace {

constexpr size_t kProps = 5;
constexpr size_t kSizeField = 4;

}  // namespace

std::optional<size_t> lzmaPack(const uint8_t* in, size_t n, uint8_t* out) {
    if (n == 0) return std::nullopt;
    size_t streamLen = n + 512 - kProps;
    if (batkit_lzma_encode(out + kProps, &streamLen, in, n, out) != 0) return std::nullopt;
    uint8_t* size = out + kProps + streamLen;
    for (size_t i = 0; i < kSizeField; ++i) size[i] = static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i));
    return kProps + streamLen + kSizeField;
}

std::optional<size_t> lzmaStoredSize(const uint8_t* file, size_t s) {
    if (s <= kSizeField) return std::nullopt;
    const uint8_t* p = file + s - kSizeField;
    const uint32_t n = uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
    if (n == 0 || n > 0x7fffffffu) return std::nullopt;
    return n;
}

std::optional<size_t> lzmaUnpack(const uint8_t* file, size_t s, uint8_t* out, size_t n) {
    if (s < kProps + kSizeField) return std::nullopt;
    size_t produced = n;
    int endMark = 0;
    if (batkit_lzma_decode(out, &produced, file + kProps, s - kSizeField - kProps, file, &endMark) != 0)
        return std::nullopt;
    if (produced == n || endMark) return produced;
    return std::nullopt;
}

}  // namespace batkit
