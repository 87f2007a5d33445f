// File-name splitting rules, purely on text (no file system access). Both
// "\" and "/" separate levels; a double quote acts as a delimiter, so a path
// copied with its surrounding quotes splits as if it had none.
#pragma once

#include <string>
#include <string_view>

#include "text/characters.h"

namespace batkit::text {

std::string extensionPart(std::string_view path);  // without the dot; empty when none
std::string fileNamePart(std::string_view path);   // the last component
std::u16string fileNamePart(std::u16string_view path);  // the same rules on UTF-16 text
std::string pathPart(std::string_view path);       // up to and including the last separator

// The same rules on text of an encoding: only whole characters of one byte
// take part (the second byte of a double-byte character may be the byte of
// "\\" or "|", and is no separator).
std::string extensionPart(std::string_view path, const Encoding& e);
std::string fileNamePart(std::string_view path, const Encoding& e);
std::string pathPart(std::string_view path, const Encoding& e);

}  // namespace batkit::text
