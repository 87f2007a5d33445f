// Splits a raw command line into tokens. Only the space separates tokens;
// a double quote means something only as the first character of a token,
// and there is no escape character. The same rules split the single-byte
// and the UTF-16 command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace batkit {

std::vector<std::string> tokenize(std::string_view commandLine);
std::vector<std::u16string> tokenize(std::u16string_view commandLine);

// Removes leading and trailing spaces (0x20 only; tabs stay).
std::string_view trimSpaces(std::string_view text);

// Lower-cases A-Z only; the command names of the table are plain ASCII.
std::string asciiLower(std::string_view text);

struct Invocation;

// Turns the tokens of a whole command line (program name first) into an
// Invocation. Returns false when the run must end without doing anything:
// no parameters, or parameter 0 not starting with "/". wide, when given,
// holds the same tokens as passed (UTF-16); the arguments' wide forms come
// from it.
bool makeInvocation(const std::vector<std::string>& tokens, Invocation& inv);
bool makeInvocation(const std::vector<std::string>& tokens, const std::vector<std::u16string>& wide, Invocation& inv);

}  // namespace batkit
