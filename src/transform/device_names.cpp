#include "transform/device_names.h"

namespace batkit::transform {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equalsUpper(std::string_view text, std::string_view upperName) {
    if (text.size() != upperName.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (upper(text[i]) != upperName[i]) return false;
    return true;
}

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The reserved names, matched as the system matches them: the part before
// the first dot, with trailing spaces dropped.
bool isReservedName(std::string_view component) {
    const size_t dot = component.find('.');
    std::string_view stem = component.substr(0, dot);
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    for (std::string_view name : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equalsUpper(stem, name)) return true;
    if (stem.size() == 4 && (equalsUpper(stem.substr(0, 3), "COM") || equalsUpper(stem.substr(0, 3), "LPT")) &&
        stem[3] >= '1' && stem[3] <= '9')
        return true;
    return false;
}

}  // namespace

bool isDevicePath(std::string_view path) {
    // \\.\ and \\?\ lead into the device namespace; only a drive path, a
    // UNC path or a volume path behind them names a file.
    if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == '.' || path[2] == '?') &&
        isSeparator(path[3])) {
        const std::string_view rest = path.substr(4);
        const bool drivePath = rest.size() >= 4 && isDriveLetter(rest[0]) && rest[1] == ':' && isSeparator(rest[2]);
        const bool uncPath = rest.size() > 4 && equalsUpper(rest.substr(0, 3), "UNC") && isSeparator(rest[3]);
        const bool volumePath = rest.size() > 7 && equalsUpper(rest.substr(0, 7), "VOLUME{");
        if (!drivePath && !uncPath && !volumePath) return true;
    }
    // The last component, after any folder part or drive prefix ("C:nul").
    size_t start = path.size();
    while (start > 0 && !isSeparator(path[start - 1]) && path[start - 1] != ':') --start;
    std::string_view last = path.substr(start);
    // Trailing dots and spaces are dropped from a name ("NUL. " is NUL).
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.remove_suffix(1);
    return isReservedName(last);
}

}  // namespace batkit::transform
