// The string operations behind the string commands. Positions are
// 1-based and every comparison is an exact, case-sensitive byte
// comparison. Without an Encoding lengths and positions count bytes; with
// one they count characters, and nothing is ever cut inside a character
// (in a single-byte encoding the two are the same).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/characters.h"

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

// The same in characters of an encoding.
size_t characterCount(std::string_view s, const Encoding& e);
std::string left(std::string_view s, int32_t count, const Encoding& e);
std::string right(std::string_view s, int32_t count, const Encoding& e);
std::string mid(std::string_view s, int32_t start, const Encoding& e);
int32_t strpos(std::string_view s, std::string_view pattern, const Encoding& e);
std::string strreplace(std::string_view s, std::string_view pattern, std::string_view replacement, const Encoding& e);
// Cut at the first character of separator.
std::string strsplit(std::string_view s, int32_t field, std::string_view separator, const Encoding& e);
int32_t strcount(std::string_view s, std::string_view pattern, const Encoding& e);
// The characters in reverse order, each one's bytes kept in theirs.
std::string reverseCharacters(std::string_view s, const Encoding& e);
// The option stripped of spaces if exactly one character remains (its
// bytes), otherwise the space.
std::string characterOption(std::string_view option, const Encoding& e);
std::string trimLeft(std::string_view s, std::string_view c, const Encoding& e);
std::string trimRight(std::string_view s, std::string_view c, const Encoding& e);
std::string trimBoth(std::string_view s, std::string_view c, const Encoding& e);
// Exactly width characters; fill is one character.
bool setLeft(std::string_view s, int64_t width, std::string_view fill, const Encoding& e, std::string& out);
bool setRight(std::string_view s, int64_t width, std::string_view fill, const Encoding& e, std::string& out);
// In UTF-8 the character with that code point (1 to U+10FFFF, no
// surrogate; empty for any other code); elsewhere the byte rule above.
std::string charFromCode(int32_t code, const Encoding& e);
// In UTF-8 the first character's code point; elsewhere its first byte.
int32_t asciiCode(std::string_view s, const Encoding& e);

}  // namespace batkit::text
