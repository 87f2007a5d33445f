// Feeds bytes to a 64-byte-block compression function, keeping the partial
// block between calls: the buffering both MD5 and SHA-1 need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace batkit::transform {

// compress(data, blockCount) consumes whole 64-byte blocks.
template <typename Compress>
void feedBlocks(uint8_t (&pending)[64], size_t& pendingSize, const uint8_t* data, size_t size, Compress compress) {
    if (pendingSize > 0) {
        const size_t take = size < 64 - pendingSize ? size : 64 - pendingSize;
        std::memcpy(pending + pendingSize, data, take);
        pendingSize += take;
        data += take;
        size -= take;
        if (pendingSize < 64) return;
        compress(pending, 1);
        pendingSize = 0;
    }
    const size_t whole = size / 64;
    if (whole > 0) compress(data, whole);
    data += whole * 64;
    size -= whole * 64;
    std::memcpy(pending, data, size);
    pendingSize = size;
}

}  // namespace batkit::transform
