// The string commands. Counts, positions, widths and codes are
// parseInteger of the argument narrowed to 32 bits; odd arguments give a
// defined (often empty) result, and a number that is not a whole number
// (or does not fit) is a usage failure as well.
#include <windows.h>

#include "frontend/arguments.h"
#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "text/strings.h"

namespace batkit {

// /left text count: the first count bytes (count clamped to 0..length).
void cmdLeft(Invocation& inv) { inv.result = text::left(inv.text(1), readNumber32(inv, inv.text(2))); }

// /right text count: the last count bytes (count clamped to 0..length).
void cmdRight(Invocation& inv) { inv.result = text::right(inv.text(1), readNumber32(inv, inv.text(2))); }

// /mid text start: from the 1-based start to the end; the whole text for
// start <= 1, nothing past the end.
void cmdMid(Invocation& inv) { inv.result = text::mid(inv.text(1), readNumber32(inv, inv.text(2))); }

// /strlen text: the length in bytes, always printed.
void cmdStrLen(Invocation& inv) { inv.result = formatDecimal(static_cast<int64_t>(inv.text(1).size())); }

// /strpos text pattern: 1-based position of the first occurrence; "0" when
// absent or when either argument is empty.
void cmdStrPos(Invocation& inv) { inv.result = formatDecimal(text::strpos(inv.text(1), inv.text(2))); }

// /strreplace text pattern replacement: every non-overlapping occurrence
// replaced, left to right; an empty pattern leaves the text unchanged.
void cmdStrReplace(Invocation& inv) { inv.result = text::strreplace(inv.text(1), inv.text(2), inv.text(3)); }

// /strsplit text field separator: the field with that 1-based number, cut at
// the first byte of the separator; nothing for a field that does not exist.
void cmdStrSplit(Invocation& inv) { inv.result = text::strsplit(inv.text(1), readNumber32(inv, inv.text(2)), inv.text(3)); }

// /strcount text pattern: non-overlapping occurrences, always printed.
void cmdStrCount(Invocation& inv) { inv.result = formatDecimal(text::strcount(inv.text(1), inv.text(2))); }

// /strrev text: the bytes in reverse order.
void cmdStrRev(Invocation& inv) { inv.result = text::reverseBytes(inv.text(1)); }

// /trim, /trimleft, /trimright text [char]: runs of the chosen character
// (a single byte after stripping spaces, else the space) removed.
void cmdTrim(Invocation& inv) { inv.result = text::trimBoth(inv.text(1), text::characterOption(inv.text(2))); }
void cmdTrimLeft(Invocation& inv) { inv.result = text::trimLeft(inv.text(1), text::characterOption(inv.text(2))); }
void cmdTrimRight(Invocation& inv) { inv.result = text::trimRight(inv.text(1), text::characterOption(inv.text(2))); }

// /lowercase, /uppercase text: the platform's single-byte case mapping for
// the active ANSI code page; the length never changes.
void cmdLowerCase(Invocation& inv) {
    inv.result = inv.text(1);
    if (!inv.result.empty()) CharLowerA(inv.result.data());
}
void cmdUpperCase(Invocation& inv) {
    inv.result = inv.text(1);
    if (!inv.result.empty()) CharUpperA(inv.result.data());
}

// /setleft, /setright text width [char]: the text aligned in a field of
// exactly width bytes (cut to its first width bytes when longer); nothing
// for a width that is not positive.
void cmdSetLeft(Invocation& inv) {
    text::setLeft(inv.text(1), readNumber(inv, inv.text(2)), text::characterOption(inv.text(3)), inv.result);
}
void cmdSetRight(Invocation& inv) {
    text::setRight(inv.text(1), readNumber(inv, inv.text(2)), text::characterOption(inv.text(3)), inv.result);
}

// /char code: the byte with code mod 256; nothing for 0.
void cmdChar(Invocation& inv) { inv.result = text::charFromCode(readNumber32(inv, inv.text(1))); }

// /ascii text: the unsigned code of the first byte; "0" for empty text.
void cmdAscii(Invocation& inv) { inv.result = formatDecimal(text::asciiCode(inv.text(1))); }

// /hex, /bin number: the whole 64-bit value in base 16 (upper case) or 2.
void cmdHex(Invocation& inv) { inv.result = formatHex(readNumber(inv, inv.text(1))); }
void cmdBin(Invocation& inv) { inv.result = formatBinary(readNumber(inv, inv.text(1))); }

}  // namespace batkit
