// The conversions at the UTF-8 boundaries: between UTF-8 and UTF-16 (the
// text of UTF-8 and UTF-16 preference files), and between UTF-8 and
// Latin-1, where each single-byte character is taken as the code point of
// the same value, whatever the active code page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace batkit::text {

std::string latin1ToUtf8(std::string_view text);
// Code points above U+00FF become "?"; stray and truncated bytes vanish.
std::string utf8ToLatin1(std::string_view bytes);

// The length of the well-formed UTF-8 sequence that starts at `at` (< the
// size), with its code point; 0 when none starts there.
size_t utf8SequenceAt(std::string_view bytes, size_t at, uint32_t& codePoint);

// True when bytes are well-formed UTF-8: no overlong form, no surrogate,
// nothing above U+10FFFF.
bool isUtf8(std::string_view bytes);

// Appends the UTF-8 form of a code point below U+110000. A surrogate gets
// the three bytes of its own value: the form in which a UTF-16 text with a
// surrogate that has no partner is held, so that it goes back unit for unit.
void appendUtf8(std::string& out, uint32_t codePoint);

// UTF-16 units as UTF-8. With keepLoneSurrogates a surrogate without its
// partner is kept in the form above; without, it becomes "?" and lost is
// set.
std::string utf16ToUtf8(std::u16string_view units, bool keepLoneSurrogates, bool* lost = nullptr);

// UTF-8 (and surrogates in the form above, and C0 80 for U+0000) as UTF-16
// units; a byte that starts no sequence becomes "?" and sets lost.
std::u16string utf8ToUtf16(std::string_view bytes, bool* lost = nullptr);

// UTF-16 text as UTF-8; nothing when it holds an unpaired surrogate, which
// has no UTF-8 form.
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

}  // namespace batkit::text
