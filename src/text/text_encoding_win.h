// The character rules of the text code page (win32::textCodePage()), as the
// pure string and path rules take them: UTF-8 for code page 65001, the lead
// bytes the system gives for a double-byte code page, one byte a character
// for any other.
#pragma once

#include "text/characters.h"

namespace batkit::text {

const Encoding& textEncoding();

}  // namespace batkit::text
