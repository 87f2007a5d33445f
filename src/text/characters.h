// How the program's single-byte text holds characters: one byte each in a
// single-byte code page, or sequences of one to four bytes in UTF-8, or one
// or two bytes in a double-byte code page (932, 936, 949, 950), where a
// lead byte starts a character of two. The string and path rules take this
// as a value; which one applies is decided by the Win32 side
// (text/text_encoding_win.h) from the text code page.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace batkit::text {

struct Encoding {
    enum class Kind : uint8_t { SingleByte, Utf8, DoubleByte };
    Kind kind = Kind::SingleByte;
    std::bitset<256> leadBytes;  // DoubleByte: the bytes that start a two-byte character

    bool multiByte() const { return kind != Kind::SingleByte; }
};

inline Encoding singleByteEncoding() { return {}; }
inline Encoding utf8Encoding() { return {Encoding::Kind::Utf8, {}}; }
// A double-byte code page with lead bytes in the ranges [first, last] given
// as pairs (the form GetCPInfo reports them in).
Encoding doubleByteEncoding(const std::vector<std::pair<unsigned char, unsigned char>>& leadRanges);

// The number of bytes of the character that starts at `at` (< s.size()):
// 1 in single-byte text, for ASCII, and for a byte that starts no complete
// character (a stray UTF-8 byte, a lead byte at the end).
size_t characterSize(const Encoding& e, std::string_view s, size_t at);

// The code point of the UTF-8 sequence that starts at `at`; the byte's own
// value for one that starts no complete sequence.
uint32_t utf8CodePointAt(std::string_view s, size_t at);
// The UTF-8 form of a code point; empty for one above U+10FFFF or a
// surrogate.
std::string utf8FromCodePoint(uint32_t codePoint);

// A text cut into its characters: where each one starts, and the end.
class Characters {
public:
    Characters(const Encoding& e, std::string_view text);
    size_t count() const { return starts_.size() - 1; }
    // The byte offset of character k (0-based); the text's end for k >= count().
    size_t offset(size_t k) const { return starts_[k < count() ? k : count()]; }
    // True when a character starts at byte `at` (the text's end counts).
    bool startsAt(size_t at) const;
    // The number of characters before byte `at`, a character start.
    size_t indexOf(size_t at) const;
    // Character k (0-based, k < count()).
    std::string_view at(size_t k) const { return text_.substr(starts_[k], starts_[k + 1] - starts_[k]); }
    std::string_view text() const { return text_; }
    // The first place at or after byte `from` where `pattern` starts and
    // ends on character starts; npos when there is none.
    size_t find(std::string_view pattern, size_t from = 0) const;

private:
    std::string_view text_;
    std::vector<size_t> starts_;
};

}  // namespace batkit::text
