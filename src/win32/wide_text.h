// The program's single-byte text and the system's UTF-16 text. Results,
// the single-byte form of the arguments and the reason lines are in the
// text code page: the console's output code page when the run has a
// console (so a script reads them as the console shows them), else the
// ANSI code page. The conversions every handler uses.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace batkit::win32 {

// The text code page, looked up once per run. A console code page of 0 (no
// console) or one that does not keep ASCII as it is counts as none.
UINT textCodePage();
// True when the text code page is the ANSI code page (no console, or one
// set to the same code page): the text is what the ANSI functions take.
bool textIsAnsi();

// `text` converted from the text code page, or from `codePage`; empty for
// empty text or text the code page cannot convert. Embedded NULs are kept,
// no terminator is added.
std::wstring toWide(std::string_view text);
std::wstring toWide(std::string_view text, UINT codePage);

// The pure core's UTF-16 text (std::u16string, the same units) for the
// wide API, and back.
inline std::wstring asWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
inline std::u16string asUtf16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

// UTF-16 text in the text code page without look-alikes: a character the
// code page lacks (a lone surrogate, too) becomes `?`, never a different
// character that resembles it. Embedded NULs are kept. lost, when given,
// tells whether any character became `?` that way.
std::string toAnsi(std::wstring_view text, bool* lost = nullptr);
inline std::string toAnsi(std::u16string_view text, bool* lost = nullptr) { return toAnsi(asWide(text), lost); }

// The same into another code page (CP_ACP for text whose bytes must not
// depend on the console: file contents, keys derived from a password).
std::string toCodePage(std::wstring_view text, UINT codePage, bool* lost = nullptr);
inline std::string toCodePage(std::u16string_view text, UINT codePage, bool* lost = nullptr) {
    return toCodePage(asWide(text), codePage, lost);
}

}  // namespace batkit::win32
