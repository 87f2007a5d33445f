/*
 * Checks that percentages 0 to 100 scale to alpha bytes and anything outside gives no value.
 */
#include <gtest/gtest.h>

#include "desktop/window_values.h"

using namespace batkit::desktop;

TEST(Opacity, AlphaForPercentages) {
    struct Case {
        int32_t percentage;
        // Expected values drop the fraction: 50 * 255 / 100 is 127.5, listed as 127.
        std::optional<uint8_t> alpha;
    } cases[] = {
        {0, 0}, {1, 2}, {50, 127}, {99, 252}, {100, 255},
        {-1, std::nullopt}, {101, std::nullopt}, {INT32_MIN, std::nullopt}, {INT32_MAX, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(opacityAlpha(c.percentage), c.alpha) << c.percentage;
}
