// Keywords of the well-known folders and their CSIDL values, and the text
// rules around the folder path the platform returns.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace batkit::system {

struct SpecialFolder {
    const char* keyword;  // the CSIDL constant's name without "CSIDL_"
    int csidl;
};

extern const std::array<SpecialFolder, 57> SpecialFolderTable;

// The CSIDL value of an already upper-cased keyword; leading and trailing
// spaces are ignored, anything else must match exactly.
std::optional<int> specialFolderId(std::string_view upperKeyword);

// The text the platform left in its buffer, trimmed of spaces, with one
// trailing backslash unless it already ends in one; empty stays empty. The
// wide form is the one to use before the path becomes single-byte text: in
// a double-byte code page the last byte of a character may be the byte of
// the backslash.
std::string folderPathWithBackslash(std::string_view platformText);
std::u16string folderPathWithBackslash(std::u16string_view platformText);

}  // namespace batkit::system
