// The two conversions at the UTF-8 boundaries (zip entry names, UTF-8
// preference files). Each single-byte character is taken as the code point
// of the same value, whatever the active code page; neither ever fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace batkit::text {

std::string latin1ToUtf8(std::string_view text);
// Code points above U+00FF become "?"; stray and truncated bytes vanish.
std::string utf8ToLatin1(std::string_view bytes);

// UTF-16 text as UTF-8; nothing when it holds an unpaired surrogate, which
// has no UTF-8 form.
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

}  // namespace batkit::text
