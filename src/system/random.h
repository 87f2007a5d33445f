// The pseudo-random generator of /random: a RANROT-type generator with lags
// 17 and 10 and rotations by 19 and 27 bits, all arithmetic modulo 2^32.
#pragma once

#include <cstdint>

namespace batkit::system {

struct RanRot {
    uint32_t a[17] = {};
    uint32_t b[17] = {};
    int p1 = 0;
    int p2 = 10;
};

// Fills both arrays from s and throws the first 31 values away.
RanRot seedRanRot(uint32_t s);
uint32_t nextRanRot(RanRot& g);

// Scales a drawn value to 0..max: the high 32 bits of y * (max + 1), with
// max + 1 taken as unsigned; for max = -1 (max + 1 wraps to 0) y itself.
// The value is returned as the signed 32-bit number it is printed as.
int32_t scaleRandom(uint32_t y, int32_t max);

}  // namespace batkit::system
