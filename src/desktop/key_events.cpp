/*
 * Turns a key-scan result, a click kind or a pixel position into the values handed to keybd_event
 * and mouse_event, keeping no state between calls.
 */
#include "desktop/key_events.h"

namespace batkit::desktop {

std::vector<KeyEvent> keyEventsForCharacter(int16_t vkScanResult) {
    if (vkScanResult == -1) return {};
    const auto vk = static_cast<uint8_t>(static_cast<uint16_t>(vkScanResult) & 0xFF);
    // 320 is 0x140: a result of 0x141 (321) counts as shifted, 0x41 does not.
    const bool shifted = vkScanResult > 320;
    std::vector<KeyEvent> events;
    if (shifted) events.push_back({kVkLeftShift, 1, 0});
    events.push_back({vk, 1, 0});
    events.push_back({vk, 1, kKeyEventKeyUp});
    if (shifted) {
        events.push_back({kVkLeftShift, 1, 0});
        events.push_back({kVkLeftShift, 1, kKeyEventKeyUp});
    }
    return events;
}

std::vector<uint32_t> mouseClickButtons(std::string_view kind) {
    if (kind == "-ldc") return {kMouseLeftDown, kMouseLeftUp, kMouseLeftDown, kMouseLeftUp};
    if (kind == "-rc") return {kMouseRightDown, kMouseRightUp};
    if (kind == "-rdc") return {kMouseRightDown, kMouseRightUp, kMouseRightDown, kMouseRightUp};
    return {kMouseLeftDown, kMouseLeftUp};
}

int32_t normalizedCoordinate(int32_t position, int32_t screenSize) {
    if (screenSize <= 0) return 0;
    // At width 1920 the quotient is 34, so pixel 960 gives 32640; the 64-bit product cannot
    // overflow before the cast below wraps it.
    const int64_t product = static_cast<int64_t>(position) * (65535 / screenSize);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product)));
}

}  // namespace batkit::desktop
