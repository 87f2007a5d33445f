/*
 * Turns the numeric fields of a GUID into braced, hyphenated text, each field passing through one
 * helper that fixes its width.
 */
#include "system/guid_text.h"

#include "frontend/numbers.h"

namespace batkit::system {

namespace {
void appendHex(std::string& out, uint32_t value, size_t width) {
    const std::string digits = formatHex(static_cast<int64_t>(value));
    // Pads 1F at width 4 to 001F; the test keeps the unsigned subtraction from wrapping.
    out.append(width > digits.size() ? width - digits.size() : 0, '0');
    out += digits;
}
}  // namespace

std::string formatGuid(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t (&data4)[8]) {
    std::string out = "{";
    appendHex(out, data1, 8);
    out += '-';
    appendHex(out, data2, 4);
    out += '-';
    appendHex(out, data3, 4);
    out += '-';
    appendHex(out, data4[0], 2);
    appendHex(out, data4[1], 2);
    out += '-';
    for (int i = 2; i < 8; ++i) appendHex(out, data4[i], 2);
    out += '}';
    return out;
}

}  // namespace batkit::system
