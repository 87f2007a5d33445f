// The values the window commands compute before they call the window
// manager: how an opacity percentage becomes a layered-window alpha, and
// how long the wait commands wait. No Windows header.
#pragma once

#include <cstdint>
#include <optional>

namespace batkit::desktop {

// The alpha byte for an opacity percentage: p * 255 / 100 for 0..100,
// nothing for a percentage outside that range.
std::optional<uint8_t> opacityAlpha(int32_t percentage);

// /waitforwindow and /waitforwindowclose: seconds when none are given, the
// most they take, and the pause between two looks at the windows.
inline constexpr int64_t kDefaultWaitSeconds = 10;
inline constexpr int64_t kMaxWaitSeconds = 86400;
inline constexpr uint32_t kWindowLookIntervalMs = 100;

}  // namespace batkit::desktop
