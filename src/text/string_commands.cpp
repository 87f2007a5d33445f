// The string commands. Counts, positions, widths and codes are
// parseInteger of the argument narrowed to 32 bits; odd arguments give a
// defined (often empty) result, and a number that is not a whole number
// (or does not fit) is a usage failure as well. Lengths, positions and
// widths count characters of the text code page: bytes in a single-byte
// code page, whole characters in UTF-8 and the double-byte code pages,
// where nothing is ever cut inside a character.
#include <windows.h>

#include "frontend/arguments.h"
#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "text/strings.h"
#include "text/text_encoding_win.h"
#include "win32/wide_text.h"

namespace batkit {

namespace {

const text::Encoding& encoding() { return text::textEncoding(); }

// The text with its letters in one case, as the text code page has them: a
// letter whose other case the code page lacks stays as it is, so nothing
// becomes "?" and a single-byte text keeps its length.
std::string changeCase(const std::string& text, bool upper) {
    if (text.empty()) return text;
    std::string out = text;
    if (win32::textIsAnsi() && encoding().kind != text::Encoding::Kind::Utf8) {
        // The ANSI functions map the ANSI code page's characters in place.
        upper ? CharUpperA(out.data()) : CharLowerA(out.data());
        return out;
    }
    const std::wstring wide = win32::toWide(text);
    std::wstring mapped = wide;
    if (mapped.empty()) return text;
    upper ? CharUpperBuffW(mapped.data(), static_cast<DWORD>(mapped.size()))
          : CharLowerBuffW(mapped.data(), static_cast<DWORD>(mapped.size()));
    for (size_t i = 0; i < mapped.size(); ++i) {
        if (mapped[i] == wide[i]) continue;
        bool lost = false;
        win32::toAnsi(std::wstring_view(&mapped[i], 1), &lost);
        if (lost) mapped[i] = wide[i];
    }
    return win32::toAnsi(mapped);
}

}  // namespace

// /left text count: the first count characters (count clamped to 0..length).
void cmdLeft(Invocation& inv) { inv.result = text::left(inv.text(1), readNumber32(inv, inv.text(2)), encoding()); }

// /right text count: the last count characters (count clamped to 0..length).
void cmdRight(Invocation& inv) { inv.result = text::right(inv.text(1), readNumber32(inv, inv.text(2)), encoding()); }

// /mid text start: from the 1-based start to the end; the whole text for
// start <= 1, nothing past the end.
void cmdMid(Invocation& inv) { inv.result = text::mid(inv.text(1), readNumber32(inv, inv.text(2)), encoding()); }

// /strlen text: the length in characters, always printed.
void cmdStrLen(Invocation& inv) {
    inv.result = formatDecimal(static_cast<int64_t>(text::characterCount(inv.text(1), encoding())));
}

// /strpos text pattern: 1-based position of the first occurrence; "0" when
// absent or when either argument is empty.
void cmdStrPos(Invocation& inv) { inv.result = formatDecimal(text::strpos(inv.text(1), inv.text(2), encoding())); }

// /strreplace text pattern replacement: every non-overlapping occurrence
// replaced, left to right; an empty pattern leaves the text unchanged.
void cmdStrReplace(Invocation& inv) {
    inv.result = text::strreplace(inv.text(1), inv.text(2), inv.text(3), encoding());
}

// /strsplit text field separator: the field with that 1-based number, cut at
// the first character of the separator; nothing for a field that does not
// exist.
void cmdStrSplit(Invocation& inv) {
    inv.result = text::strsplit(inv.text(1), readNumber32(inv, inv.text(2)), inv.text(3), encoding());
}

// /strcount text pattern: non-overlapping occurrences, always printed.
void cmdStrCount(Invocation& inv) { inv.result = formatDecimal(text::strcount(inv.text(1), inv.text(2), encoding())); }

// /strrev text: the characters in reverse order.
void cmdStrRev(Invocation& inv) { inv.result = text::reverseCharacters(inv.text(1), encoding()); }

// /trim, /trimleft, /trimright text [char]: runs of the chosen character
// (a single character after stripping spaces, else the space) removed.
void cmdTrim(Invocation& inv) {
    inv.result = text::trimBoth(inv.text(1), text::characterOption(inv.text(2), encoding()), encoding());
}
void cmdTrimLeft(Invocation& inv) {
    inv.result = text::trimLeft(inv.text(1), text::characterOption(inv.text(2), encoding()), encoding());
}
void cmdTrimRight(Invocation& inv) {
    inv.result = text::trimRight(inv.text(1), text::characterOption(inv.text(2), encoding()), encoding());
}

// /lowercase, /uppercase text: the platform's case mapping for the text
// code page; a letter whose other case the code page lacks stays.
void cmdLowerCase(Invocation& inv) { inv.result = changeCase(inv.text(1), false); }
void cmdUpperCase(Invocation& inv) { inv.result = changeCase(inv.text(1), true); }

// /setleft, /setright text width [char]: the text aligned in a field of
// exactly width characters (cut to its first width characters when
// longer); nothing for a width that is not positive.
void cmdSetLeft(Invocation& inv) {
    text::setLeft(inv.text(1), readNumber(inv, inv.text(2)), text::characterOption(inv.text(3), encoding()), encoding(),
                  inv.result);
}
void cmdSetRight(Invocation& inv) {
    text::setRight(inv.text(1), readNumber(inv, inv.text(2)), text::characterOption(inv.text(3), encoding()), encoding(),
                   inv.result);
}

// /char code: the byte with code mod 256, nothing for 0; in UTF-8 the
// character with that code point, nothing for 0 and for a code that is no
// character (above U+10FFFF, a surrogate, below 0).
void cmdChar(Invocation& inv) {
    const int32_t code = readNumber32(inv, inv.text(1));
    inv.result = text::charFromCode(code, encoding());
    if (inv.result.empty() && code != 0 && encoding().kind == text::Encoding::Kind::Utf8)
        inv.fail(Outcome::Usage, inQuotes(inv.arg1) + " is no character code (1 to 1114111, no surrogate)");
}

// /ascii text: the unsigned code of the first byte, or in UTF-8 the code
// point of the first character; "0" for empty text.
void cmdAscii(Invocation& inv) { inv.result = formatDecimal(text::asciiCode(inv.text(1), encoding())); }

// /hex, /bin number: the whole 64-bit value in base 16 (upper case) or 2.
void cmdHex(Invocation& inv) { inv.result = formatHex(readNumber(inv, inv.text(1))); }
void cmdBin(Invocation& inv) { inv.result = formatBinary(readNumber(inv, inv.text(1))); }

}  // namespace batkit
