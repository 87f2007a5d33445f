#include <gtest/gtest.h>

#include "desktop/key_events.h"

using namespace batkit::desktop;

TEST(KeyEvents, PlainShiftedAndMissingCharacters) {
    const KeyEvent shiftDown{0xA0, 1, 0}, shiftUp{0xA0, 1, 2};
    struct Case {
        int16_t code;
        std::vector<KeyEvent> events;
    } cases[] = {
        {0x0041, {{0x41, 1, 0}, {0x41, 1, 2}}},                                  // a
        {0x0142, {shiftDown, {0x42, 1, 0}, {0x42, 1, 2}, shiftDown, shiftUp}},  // B
        {0x0131, {{0x31, 1, 0}, {0x31, 1, 2}}},    // ! on a US layout: the digit key, no Shift
        {0x0140, {{0x40, 1, 0}, {0x40, 1, 2}}},    // exactly 320 is not shifted
        {0x0141, {shiftDown, {0x41, 1, 0}, {0x41, 1, 2}, shiftDown, shiftUp}},
        {0x01BA, {shiftDown, {0xBA, 1, 0}, {0xBA, 1, 2}, shiftDown, shiftUp}},  // colon
        {0x0651, {shiftDown, {0x51, 1, 0}, {0x51, 1, 2}, shiftDown, shiftUp}},  // AltGr char gets Shift
        {0x0009, {{0x09, 1, 0}, {0x09, 1, 2}}},    // tab
        {-1, {}},                                  // no key in the layout: nothing typed
    };
    for (const Case& c : cases) EXPECT_EQ(keyEventsForCharacter(c.code), c.events) << "code " << c.code;
}

TEST(MouseClick, KindsAreExactWithLeftClickFallback) {
    const std::vector<uint32_t> left{2, 4}, leftDouble{2, 4, 2, 4}, right{8, 16}, rightDouble{8, 16, 8, 16};
    struct Case {
        const char* kind;
        std::vector<uint32_t> buttons;
    } cases[] = {
        {"-lc", left}, {"-ldc", leftDouble}, {"-rc", right}, {"-rdc", rightDouble},
        {"-LC", left}, {"-RDC", left},       {"", left},     {"-rdc ", left}, {"rc", left},
    };
    for (const Case& c : cases) EXPECT_EQ(mouseClickButtons(c.kind), c.buttons) << "kind [" << c.kind << "]";
}

TEST(MouseClick, NormalisationDividesBeforeMultiplying) {
    struct Case {
        int32_t position, size, expected;
    } cases[] = {
        {0, 1024, 0},
        {512, 1024, 512 * 63},     // 65535 / 1024 = 63, not 32767
        {1279, 1280, 1279 * 51},
        {-100, 1280, -5100},       // a monitor left of the primary one
        {10, 0, 0},                // no screen size: no division by zero
        {INT32_MAX, 1, static_cast<int32_t>(static_cast<uint32_t>(int64_t{INT32_MAX} * 65535))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizedCoordinate(c.position, c.size), c.expected) << c.position << " / " << c.size;
}
