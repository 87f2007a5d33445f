// The text of a failure line as it may go into a log: no password of a
// URL's user information, and no byte that would end the line, start a
// second one or drive a terminal. Pure, so every source of text (names,
// URLs, replies from servers, the system's own texts) passes through the
// same rules.
#pragma once

#include <string>
#include <string_view>

namespace batkit {

// Every "scheme://user:password@" in text with the password shown as
// "***": the authority after "://" runs to the first "/", "?", "#", blank
// or control byte, and the password from the first ":" of it to its last
// "@". An empty password is left as it is (there is nothing to hide).
std::string hideUrlPasswords(std::string_view text);

// The same for text that is one URL, also one written without a scheme
// ("user:password@host:3128", as proxy settings are): its authority then
// starts at the beginning.
std::string hideUrlPassword(std::string_view url);

// The same for text that is one value as a user wrote it, a URL or a proxy
// setting that may not parse (a refused one): the password runs from the
// first ":" after the scheme's "://" (or after the start) to the value's
// last "@", whatever lies between. A "/", "?", "#" or blank left unescaped
// in a password ends a URL's authority early, so the authority's rule
// would show the rest of it; this one may hide more than a password when
// a refused URL has no user information but an "@" after a ":" (its port
// and path then show as "***"), never less.
std::string hideValuePassword(std::string_view value);

// Control bytes (0x00 to 0x1F and 0x7F) written as escapes: "\r", "\n",
// "\t", and "\x" with two upper-case hexadecimal digits for the others.
// Every other byte stays as it is.
std::string escapeControlBytes(std::string_view text);

// What a failure line says, made safe for one line of a log: the
// passwords hidden, then the control bytes escaped.
std::string reasonText(std::string_view text);

}  // namespace batkit
