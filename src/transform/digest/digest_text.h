// Digest bytes as lower-case hexadecimal text, high nibble first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace batkit::transform {

inline std::string hexLower(const uint8_t* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string text(count * 2, '0');
    for (size_t i = 0; i < count; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 15];
    }
    return text;
}

}  // namespace batkit::transform
