// The string operations behind the string commands. Pure byte-string
// logic: lengths and positions count bytes, positions are 1-based and every
// comparison is an exact, case-sensitive byte comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace batkit::text {

std::string left(std::string_view s, int32_t count);
std::string right(std::string_view s, int32_t count);
std::string mid(std::string_view s, int32_t start);
int32_t strpos(std::string_view s, std::string_view pattern);  // 0 when absent
std::string strreplace(std::string_view s, std::string_view pattern, std::string_view replacement);
std::string strsplit(std::string_view s, int32_t field, std::string_view separator);
int32_t strcount(std::string_view s, std::string_view pattern);
std::string reverseBytes(std::string_view s);

// The character option: the argument stripped of spaces if exactly one byte
// remains, otherwise the space.
char characterOption(std::string_view option);
std::string trimLeft(std::string_view s, char c);
std::string trimRight(std::string_view s, char c);
std::string trimBoth(std::string_view s, char c);

// Field width of /setleft and /setright: the 64-bit value carried through a
// single-precision float and rounded back; -1 when it does not fit 32 bits.
int64_t fieldWidth(int64_t value);
// Returns false when the result cannot be made (width not positive, or too
// large to allocate); out is then empty.
bool setLeft(std::string_view s, int64_t width, char fill, std::string& out);
bool setRight(std::string_view s, int64_t width, char fill, std::string& out);

std::string charFromCode(int32_t code);  // empty for code 0 (mod 256)
int32_t asciiCode(std::string_view s);   // 0 for empty text

}  // namespace batkit::text
