// The two conversions at the UTF-8 boundaries (zip entry names, UTF-8
// preference files). Each single-byte character is taken as the code point
// of the same value, whatever the active code page; neither ever fails.
#pragma once

#include <string>
#include <string_view>

namespace batkit::text {

std::string latin1ToUtf8(std::string_view text);
// Code points above U+00FF become "?"; stray and truncated bytes vanish.
std::string utf8ToLatin1(std::string_view bytes);

}  // namespace batkit::text
