#include "io/device_names.h"

#include <string>

namespace batkit::io {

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

// The single-byte component read byte for byte as Latin-1, so the
// superscript digits of Windows-1252 count as they do in UTF-16.
bool isReservedName(std::string_view component) {
    std::u16string wide;
    for (char c : component) wide += static_cast<char16_t>(static_cast<unsigned char>(c));
    return isReservedDeviceName(wide);
}

}  // namespace

bool isReservedDeviceName(std::u16string_view component) {
    std::u16string base(component.substr(0, component.find(u'.')));
    while (!base.empty() && base.back() == u' ') base.pop_back();
    for (char16_t& c : base)
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    for (const char16_t* name : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (base == name) return true;
    if (base.size() == 4 && (base.compare(0, 3, u"COM") == 0 || base.compare(0, 3, u"LPT") == 0)) {
        const char16_t d = base[3];
        return (d >= u'1' && d <= u'9') || d == u'\u00B9' || d == u'\u00B2' || d == u'\u00B3';
    }
    return false;
}

bool isDevicePath(std::string_view path) {
    // \\.\ and \\?\ lead into the device namespace; only a drive path, a
    // UNC path or a volume path behind them names a file. Behind the
    // prefix \\?\ (backslashes only; "//?/" is normalised like any path)
    // the system takes the name as it stands, so a last part such as "NUL"
    // or "aux.c" is an ordinary file there (the one way to reach such files).
    if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) && (path[2] == '.' || path[2] == '?') &&
        isSeparator(path[3])) {
        const std::string_view rest = path.substr(4);
        const bool drivePath = rest.size() >= 4 && isDriveLetter(rest[0]) && rest[1] == ':' && isSeparator(rest[2]);
        const bool uncPath = rest.size() > 4 && equalsUpper(rest.substr(0, 3), "UNC") && isSeparator(rest[3]);
        const bool volumePath = rest.size() > 7 && equalsUpper(rest.substr(0, 7), "VOLUME{");
        if (!drivePath && !uncPath && !volumePath) return true;
        if (path[0] == '\\' && path[1] == '\\' && path[2] == '?' && path[3] == '\\') return false;
    }
    // The last component, after any folder part or drive prefix ("C:nul").
    size_t start = path.size();
    while (start > 0 && !isSeparator(path[start - 1]) && path[start - 1] != ':') --start;
    std::string_view last = path.substr(start);
    // Trailing dots and spaces are dropped from a name ("NUL. " is NUL).
    while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.remove_suffix(1);
    return isReservedName(last);
}

bool isDevicePath(std::u16string_view path) {
    // Latin-1 keeps the superscript digits; anything above it is no part of
    // a device name.
    std::string bytes;
    bytes.reserve(path.size());
    for (char16_t c : path) bytes += c < 0x100 ? static_cast<char>(c) : '?';
    return isDevicePath(std::string_view(bytes));
}

}  // namespace batkit::io
