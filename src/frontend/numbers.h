// Argument text to integer and integer to text. None of these ever fails:
// any text gives a number and any number gives a text; isWholeNumber tells
// whether the text said the number plainly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace batkit {

// Leading blanks (space, tab), one optional sign, then "$" hexadecimal,
// "%" binary or decimal digits; 64-bit arithmetic that wraps; stops at the
// first non-digit. Text without digits gives 0.
int64_t parseInteger(std::string_view text);

// The text is a whole number as parseInteger reads it, with nothing left
// over (blanks may follow it) and no wrap-around: at least one digit,
// a magnitude below 2^64.
bool isWholeNumber(std::string_view text);

// The low 32 bits of parseInteger, read as a signed 32-bit value.
inline int32_t parseInteger32(std::string_view text) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(parseInteger(text))));
}

std::string formatDecimal(int64_t value);
std::string formatHex(int64_t value);     // upper case, two's complement, no prefix
std::string formatBinary(int64_t value);  // two's complement, no prefix

}  // namespace batkit
