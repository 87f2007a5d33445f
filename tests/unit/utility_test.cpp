/*
 * Checks the RanRot generator against fixed draws, the scaling of a draw to a range, and the text
 * form of a GUID. Seeding fills a state that each nextRanRot call changes, so draws must be
 * compared in order; scaleRandom and formatGuid depend on their arguments alone.
 */
#include <gtest/gtest.h>

#include "system/guid_text.h"
#include "system/random.h"

using namespace batkit::system;

TEST(RanRot, FirstDrawsAfterSeeding) {
    // Computed separately with the generator's other seeding form
    // s = 1 - s * 1403630843 (mod 2^32).
    const struct {
        uint32_t seed;
        uint32_t draws[3];
    } cases[] = {
        {0, {0x8b910d61u, 0xc8afe081u, 0xa90e502fu}},
        {1, {0xb8c1309fu, 0x2e59857au, 0x9b9e595fu}},
        {0xDEADBEEFu, {0x2aa86fcau, 0x826ed709u, 0x354f0ef5u}},
    };
    for (const auto& c : cases) {
        RanRot g = seedRanRot(c.seed);
        for (uint32_t want : c.draws) EXPECT_EQ(nextRanRot(g), want) << "seed " << c.seed;
    }
}

TEST(RanRot, IndicesWrapAroundBothArrays) {
    RanRot g = seedRanRot(12345);
    for (int i = 0; i < 1000; ++i) {
        nextRanRot(g);
        ASSERT_GE(g.p1, 0);
        ASSERT_LE(g.p1, 16);
        // Adding 17 keeps the left side of % from going negative: p1 = 0 with p2 = 10 gives 7, as
        // does p1 = 10 with p2 = 3.
        ASSERT_EQ((g.p1 + 17 - g.p2) % 17, 7);  // p2 stays 10 behind p1
    }
}

// The result is the upper half of the 64-bit product y * (max + 1): 0x80000000 with max 1 gives
// 2^32 / 2^32 = 1.
TEST(RanRot, ScalingToTheRange) {
    const struct {
        uint32_t y;
        int32_t max;
        int32_t want;
    } cases[] = {
        {0xFFFFFFFFu, 0, 0},
        {0xFFFFFFFFu, 6, 6},           // the top of the range is reachable
        {0x00000000u, 6, 0},
        {0x80000000u, 1, 1},
        {0x7FFFFFFFu, 1, 0},
        {0x92492492u, 6, 3},           // floor(y * 7 / 2^32) just below 4
        {0x92492493u, 6, 4},
        {0xFFFFFFFFu, -1, -1},         // max + 1 wraps to 0: y itself
        {0x80000000u, -1, INT32_MIN},
        {0xFFFFFFFFu, -2, -2},         // m = 2^32 - 1: 0..2^32-2, read as signed
        {0x12345678u, INT32_MAX, 0x091A2B3C},
    };
    for (const auto& c : cases) EXPECT_EQ(scaleRandom(c.y, c.max), c.want) << c.y << " " << c.max;
}

TEST(GuidText, FieldsAreUnsignedAndZeroPadded) {
    const uint8_t d4[8] = {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9};
    EXPECT_EQ(formatGuid(0x0A1B2C3Du, 0x4E5F, 0x6071, d4), "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    const uint8_t zero[8] = {0, 1, 0, 0, 0, 0, 0, 0x0F};
    EXPECT_EQ(formatGuid(0x80000001u, 0xFFFF, 0x0001, zero), "{80000001-FFFF-0001-0001-00000000000F}");
    // 32 digits, 4 dashes and 2 braces.
    EXPECT_EQ(formatGuid(0, 0, 0, zero).size(), 38u);
}
