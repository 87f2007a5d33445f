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
int64_t readNumber(Invocation& inv, const std::string& text, bool optional = false);

// The same for a 32-bit argument: a value outside the signed and unsigned
// 32-bit ranges is out of range, and read as its low 32 bits.
int32_t readNumber32(Invocation& inv, const std::string& text, bool optional = false);

// A number the command takes only within [low, high].
void requireRange(Invocation& inv, const std::string& text, int64_t value, int64_t low, int64_t high);

}  // namespace batkit
