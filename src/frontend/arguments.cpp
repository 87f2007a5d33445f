/*
 * Turns argument text into numbers and records usage failures on the Invocation, yet still returns
 * a value, so the handler goes on after a bad argument. readNumber32 builds on readNumber, and
 * when both object to a text, the first failure stands.
 */
#include "frontend/arguments.h"

namespace batkit {

int64_t readNumber(Invocation& inv, const std::string& text, bool optional) {
    const int64_t value = parseInteger(text);
    if (!(optional && text.empty()) && !isWholeNumber(text))
        inv.fail(Outcome::Usage, inQuotes(text) + " is not a whole number (read as " + formatDecimal(value) + ")");
    return value;
}

int32_t readNumber32(Invocation& inv, const std::string& text, bool optional) {
    const int64_t value = readNumber(inv, text, optional);
    // 4294967295 is accepted and reads as -1; 4294967296 is a failure and reads as 0.
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    if (value < INT32_MIN || value > int64_t{UINT32_MAX})
        inv.fail(Outcome::Usage, inQuotes(text) + " is out of range (read as " + formatDecimal(low) + ")");
    return low;
}

void requireRange(Invocation& inv, const std::string& text, int64_t value, int64_t low, int64_t high) {
    if (value < low || value > high)
        inv.fail(Outcome::Usage, inQuotes(text) + " is out of range " + formatDecimal(low) + ".." + formatDecimal(high));
}

}  // namespace batkit
