#include "system/special_folders.h"

namespace batkit::system {

namespace {
template <typename Char>
std::basic_string_view<Char> trimSpaces(std::basic_string_view<Char> s) {
    const size_t first = s.find_first_not_of(Char(' '));
    if (first == std::basic_string_view<Char>::npos) return {};
    return s.substr(first, s.find_last_not_of(Char(' ')) - first + 1);
}

template <typename Char>
std::basic_string<Char> withBackslash(std::basic_string_view<Char> platformText) {
    std::basic_string<Char> path(trimSpaces(platformText));
    if (!path.empty() && path.back() != Char('\\')) path.push_back(Char('\\'));
    return path;
}
}  // namespace

// "MYDOCUMENTS" is 12 (the old "My Documents" desktop item), not the 5 of
// "PERSONAL".
const std::array<SpecialFolder, 57> SpecialFolderTable = {{
    {"ADMINTOOLS", 48},
    {"ALTSTARTUP", 29},
    {"APPDATA", 26},
    {"BITBUCKET", 10},
    {"CDBURN_AREA", 59},
    {"COMMON_ADMINTOOLS", 47},
    {"COMMON_ALTSTARTUP", 30},
    {"COMMON_APPDATA", 35},
    {"COMMON_DESKTOPDIRECTORY", 25},
    {"COMMON_DOCUMENTS", 46},
    {"COMMON_FAVORITES", 31},
    {"COMMON_MUSIC", 53},
    {"COMMON_OEM_LINKS", 58},
    {"COMMON_PICTURES", 54},
    {"COMMON_PROGRAMS", 23},
    {"COMMON_STARTMENU", 22},
    {"COMMON_STARTUP", 24},
    {"COMMON_TEMPLATES", 45},
    {"COMMON_VIDEO", 55},
    {"COMPUTERSNEARME", 61},
    {"CONNECTIONS", 49},
    {"CONTROLS", 3},
    {"COOKIES", 33},
    {"DESKTOP", 0},
    {"DESKTOPDIRECTORY", 16},
    {"DRIVES", 17},
    {"FAVORITES", 6},
    {"FONTS", 20},
    {"HISTORY", 34},
    {"INTERNET", 1},
    {"INTERNET_CACHE", 32},
    {"LOCAL_APPDATA", 28},
    {"MYDOCUMENTS", 12},
    {"MYMUSIC", 13},
    {"MYPICTURES", 39},
    {"MYVIDEO", 14},
    {"NETHOOD", 19},
    {"NETWORK", 18},
    {"PERSONAL", 5},
    {"PRINTERS", 4},
    {"PRINTHOOD", 27},
    {"PROFILE", 40},
    {"PROGRAMS", 2},
    {"PROGRAM_FILES", 38},
    {"PROGRAM_FILESX86", 42},
    {"PROGRAM_FILES_COMMON", 43},
    {"PROGRAM_FILES_COMMONX86", 44},
    {"RECENT", 8},
    {"RESOURCES", 56},
    {"RESOURCES_LOCALIZED", 57},
    {"SENDTO", 9},
    {"STARTMENU", 11},
    {"STARTUP", 7},
    {"SYSTEM", 37},
    {"SYSTEMX86", 41},
    {"TEMPLATES", 21},
    {"WINDOWS", 36},
}};

std::optional<int> specialFolderId(std::string_view upperKeyword) {
    const std::string_view key = trimSpaces(upperKeyword);
    // Whole strings are compared, so "PROGRAM" does not match "PROGRAMS", and table order has no
    // effect on the result.
    for (const SpecialFolder& f : SpecialFolderTable)
        if (key == f.keyword) return f.csidl;
    // No number can stand for "not found" as 0 does elsewhere: 0 is DESKTOP.
    return std::nullopt;
}

std::string folderPathWithBackslash(std::string_view platformText) { return withBackslash(platformText); }

std::u16string folderPathWithBackslash(std::u16string_view platformText) { return withBackslash(platformText); }

}  // namespace batkit::system
