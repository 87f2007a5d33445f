// The line and key rules of the console input commands, apart from the
// console itself: what a console read leaves of a typed line, how a line is
// taken from a file or pipe, and what each key does to a masked text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace batkit::desktop {

// Stands for "end of input" in the result of a line read.
constexpr char kEndOfInput = '\x04';

// A line as a console read in line mode returned it (count bytes): the CR LF
// that Enter adds is dropped, and a line holding only Ctrl+Z (0x1A) becomes
// kEndOfInput. The text ends at its first zero byte.
std::string consoleLine(const char* data, size_t count);

// One read from a file or pipe: Data with count > 0, End (end of input, a
// broken pipe included), or Failed (any other error).
struct StreamRead {
    enum Status { Data, End, Failed } status;
    size_t count = 0;
};
using StreamReader = std::function<StreamRead(char* into, size_t capacity)>;

// Reads until the first CR or LF, end of input or a failure, into a buffer
// that starts at 4096 bytes and grows by 4096 whenever fewer than 512 are
// free; returns the text before the line end. End of input with nothing
// read gives kEndOfInput; a failure gives what was read before it. Bytes
// read past the line end are dropped.
std::string readStreamLine(const StreamReader& read);

// What one key does to the masked text: the bytes to echo on standard
// error, and whether the input is finished (Enter) or abandoned (Escape).
struct MaskedKey {
    std::string echo;
    bool enter = false;
    bool escape = false;
};
// c is the key's character (nonzero, one UTF-16 unit). Printable
// characters (0x20..0x7F, and from U+00A0 on) are appended with one "*"
// echo each (the two halves of a surrogate pair echo once); Backspace
// erases the last character (echoing BS, space, BS even on an empty text);
// every other control character is ignored.
MaskedKey applyMaskedKey(std::u16string& text, char16_t c);

}  // namespace batkit::desktop
