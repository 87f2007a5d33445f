// SHA-1 message digest (FIPS 180), fed in pieces of any size. Uses the
// processor's SHA instructions when it has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transform/cpu_features.h"

namespace batkit::transform {

struct Sha1 {
    explicit Sha1(Accel accel = Accel::Auto);

    void update(const uint8_t* data, size_t size);
    void finish(uint8_t digest[20]);

    uint32_t state[5] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u, 0xc3d2e1f0u};
    uint64_t length = 0;
    uint8_t pending[64] = {};
    size_t pendingSize = 0;
    void (*blocks)(uint32_t state[5], const uint8_t* data, size_t count);
};

// True when Accel::Auto takes the SHA-instruction path on this processor.
bool sha1Accelerated();

// 40 lower-case hexadecimal digits of the SHA-1 of the bytes.
std::string sha1Hex(std::string_view bytes, Accel accel = Accel::Auto);

}  // namespace batkit::transform
