// SHA-256 message digest (FIPS 180-4), fed in pieces of any size. Uses the
// processor's SHA instructions when it has them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transform/cpu_features.h"

namespace batkit::transform {

struct Sha256 {
    explicit Sha256(Accel accel = Accel::Auto);

    void update(const uint8_t* data, size_t size);
    void finish(uint8_t digest[32]);

    uint32_t state[8] = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au,
                         0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
    uint64_t length = 0;
    uint8_t pending[64] = {};
    size_t pendingSize = 0;
    void (*blocks)(uint32_t state[8], const uint8_t* data, size_t count);
};

// True when Accel::Auto takes the SHA-instruction path on this processor.
bool sha256Accelerated();

// 64 lower-case hexadecimal digits of the SHA-256 of the bytes.
std::string sha256Hex(std::string_view bytes, Accel accel = Accel::Auto);

}  // namespace batkit::transform
