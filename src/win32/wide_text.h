// Text in the program's ANSI (or another) code page as UTF-16, for the
// wide Win32 calls. The one conversion every handler uses.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace batkit::win32 {

// `text` converted from `codePage`; empty for empty text or text the code
// page cannot convert. Embedded NULs are kept, no terminator is added.
std::wstring toWide(std::string_view text, UINT codePage = CP_ACP);

// UTF-16 text in the ANSI code page without look-alikes: a character the
// code page lacks becomes `?`, never a different character that resembles
// it. Embedded NULs are kept.
std::string toAnsi(std::wstring_view text);

}  // namespace batkit::win32
