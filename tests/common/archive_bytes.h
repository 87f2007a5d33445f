// Archives built and read in memory by the tests of the pure zip code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace testdata {

// Appends value as a little-endian number of so many bytes.
inline void putLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// The bytes read as the archive readers read a file: n bytes at an offset,
// false when they are not all there. bytes must outlive the reader.
inline auto memoryReader(const std::string& bytes) {
    return [&bytes](uint64_t at, uint8_t* out, size_t n) {
        if (at > bytes.size() || n > bytes.size() - at) return false;
        std::memcpy(out, bytes.data() + at, n);
        return true;
    };
}

}  // namespace testdata
