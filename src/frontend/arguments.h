// Number arguments as handlers read them: the value parseInteger gives,
// always, and a usage failure recorded when the text did not say a whole
// number plainly ("2s", "", "ten"), or said one that does not fit.
#pragma once

#include <cstdint>
#include <string>

#include "frontend/invocation.h"
#include "frontend/numbers.h"

namespace batkit {

// optional: an empty text is no failure (an argument left out, or "" to
// reach the ones after it).
inline int64_t readNumber(Invocation& inv, const std::string& text, bool optional = false) {
    const int64_t value = parseInteger(text);
    if (!(optional && text.empty()) && !isWholeNumber(text))
        inv.fail(Outcome::Usage, inQuotes(text) + " is not a whole number (read as " + formatDecimal(value) + ")");
    return value;
}

// The same for a 32-bit argument: a value outside the signed and unsigned
// 32-bit ranges is out of range, and read as its low 32 bits.
inline int32_t readNumber32(Invocation& inv, const std::string& text, bool optional = false) {
    const int64_t value = readNumber(inv, text, optional);
    const auto low = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
    if (value < INT32_MIN || value > int64_t{UINT32_MAX})
        inv.fail(Outcome::Usage, inQuotes(text) + " is out of range (read as " + formatDecimal(low) + ")");
    return low;
}

// A number the command takes only within [low, high].
inline void requireRange(Invocation& inv, const std::string& text, int64_t value, int64_t low, int64_t high) {
    if (value < low || value > high)
        inv.fail(Outcome::Usage, inQuotes(text) + " is out of range " + formatDecimal(low) + ".." + formatDecimal(high));
}

}  // namespace batkit
