// The arithmetic and event tables behind the keyboard and mouse commands:
// which key events type a character, which button events make a click, and
// how a pixel position becomes an absolute mouse coordinate. No Windows
// header.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace batkit::desktop {

inline constexpr uint8_t kVkLeftShift = 0xA0;
inline constexpr uint32_t kKeyEventKeyUp = 0x0002;  // KEYEVENTF_KEYUP

// One keybd_event call: virtual-key code, scan code, flags (0 press, 2 release).
struct KeyEvent {
    uint8_t vk;
    uint8_t scan;
    uint32_t flags;
    bool operator==(const KeyEvent&) const = default;
};

// The events that type one character, given what VkKeyScanA returned for it
// (read as a signed 16-bit number). A character whose key needs the shift bit
// and whose code is above 0x40 (the whole value greater than 320) gets Shift
// pressed before, and pressed once more and released after; anything else is
// typed as its bare key. -1 (no key in the layout) gives no events at all.
std::vector<KeyEvent> keyEventsForCharacter(int16_t vkScanResult);

inline constexpr uint32_t kMouseLeftDown = 0x0002;
inline constexpr uint32_t kMouseLeftUp = 0x0004;
inline constexpr uint32_t kMouseRightDown = 0x0008;
inline constexpr uint32_t kMouseRightUp = 0x0010;
inline constexpr uint32_t kMouseAbsolute = 0x8000;

// The button flags, in order, of a click kind: "-lc", "-ldc", "-rc", "-rdc"
// (exact, case-sensitive); anything else is a left click.
std::vector<uint32_t> mouseClickButtons(std::string_view kind);

// A pixel coordinate in normalised absolute units: position times
// (65535 / screen size), the quotient taken first with integer division. A
// screen size of 0 or less gives 0 rather than dividing by zero; the
// product wraps to 32 bits as the event's field does.
int32_t normalizedCoordinate(int32_t position, int32_t screenSize);

}  // namespace batkit::desktop
