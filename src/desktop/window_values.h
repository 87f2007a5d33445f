// The values the window commands compute before they call the window
// manager: how an opacity percentage becomes a layered-window alpha. No
// Windows header.
#pragma once

#include <cstdint>
#include <optional>

namespace batkit::desktop {

// The alpha byte for an opacity percentage: p * 255 / 100 for 0..100,
// nothing for a percentage outside that range.
std::optional<uint8_t> opacityAlpha(int32_t percentage);

}  // namespace batkit::desktop
