/*
 * Scales a percentage to a byte, rounding down: 50 gives 12750 / 100 = 127.
 */
#include "desktop/window_values.h"

namespace batkit::desktop {

std::optional<uint8_t> opacityAlpha(int32_t percentage) {
    if (percentage < 0 || percentage > 100) return std::nullopt;
    return static_cast<uint8_t>(percentage * 255 / 100);
}

}  // namespace batkit::desktop
