/*
 * A seed fills two 17-word arrays, each draw replaces one word in both, and scaling maps the draw
 * to a range.
 */
#include "system/random.h"

namespace batkit::system {

namespace {
// r must stay within 1..31, as shifting by 32 is undefined.
uint32_t rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
}  // namespace

RanRot seedRanRot(uint32_t s) {
    RanRot g;
    for (int i = 0; i < 17; ++i) {
        s = s * 2891336453u + 1u;
        g.b[i] = s;
        s = s * 2891336453u + 1u;
        g.a[i] = s;
    }
    g.p1 = 0;
    g.p2 = 10;
    for (int i = 0; i < 31; ++i) nextRanRot(g);
    return g;
}

uint32_t nextRanRot(RanRot& g) {
    const uint32_t y = rotl(g.b[g.p1], 19) + g.b[g.p2];
    const uint32_t z = rotl(g.a[g.p1], 27) + g.a[g.p2];
    // Stored only now because z needed the old a[p1].
    g.a[g.p1] = y;
    g.b[g.p1] = z;
    if (--g.p1 < 0) g.p1 = 16;
    if (--g.p2 < 0) g.p2 = 16;
    return y;
}

int32_t scaleRandom(uint32_t y, int32_t max) {
    const uint32_t m = static_cast<uint32_t>(max) + 1u;
    // For max = 9, y = 0x80000000 gives 5.
    const uint32_t v = m == 0 ? y : static_cast<uint32_t>((static_cast<uint64_t>(y) * m) >> 32);
    return static_cast<int32_t>(v);
}

}  // namespace batkit::system
