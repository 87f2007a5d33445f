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

// The pure core's UTF-16 text (std::u16string, the same units) for the
// wide API, and back.
inline std::wstring asWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string asUtf16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// UTF-16 text in the ANSI code page without look-alikes: a character the
// code page lacks becomes `?`, never a different character that resembles
// it. Embedded NULs are kept. lost, when given, tells whether any
// character became `?` that way.
std::string toAnsi(std::wstring_view text, bool* lost = nullptr);
inline std::string toAnsi(std::u16string_view text, bool* lost = nullptr) { return toAnsi(asWide(text), lost); }

}  // namespace batkit::win32
