// The LZMA packed-file reader over the real SDK decoder, on arbitrary
// files. The stored size is honoured up to a memory cap; the decoder never
// reports more bytes than it was given room for.
#include <cstdint>
#include <cstdlib>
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
    return 0;
}
