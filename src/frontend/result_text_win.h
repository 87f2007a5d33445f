// A result that comes from the system's UTF-16 text: converted to the text
// code page without look-alikes, and a failure recorded when a character
// had to become "?".
#pragma once

#include <string>
#include <string_view>

#include "frontend/invocation.h"
#include "win32/wide_text.h"

namespace batkit {

inline std::string resultText(Invocation& inv, std::wstring_view text) {
    bool lost = false;
    std::string ansi = win32::toAnsi(text, &lost);
    inv.resultLostText(lost);
    return ansi;
}

}  // namespace batkit
