// MD5 message digest (RFC 1321), fed in pieces of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace batkit::transform {

struct Md5 {
    uint32_t state[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    uint64_t length = 0;  // bytes fed so far
    uint8_t pending[64] = {};
    size_t pendingSize = 0;

    void update(const uint8_t* data, size_t size);
    void finish(uint8_t digest[16]);
};

// 32 lower-case hexadecimal digits of the MD5 of the bytes.
std::string md5Hex(std::string_view bytes);

}  // namespace batkit::transform
