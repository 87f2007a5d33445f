/*
 * Splits path text into extension, last component and leading directories by scanning for
 * separators, without changing the input. The name and extension results end at the first double
 * quote, while a leading quote is skipped when looking for the name or the directories.
 */
#include "text/paths.h"

namespace batkit::text {

namespace {
bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string untilQuote(std::string_view s) { return std::string(s.substr(0, s.find('"'))); }
}  // namespace

std::string extensionPart(std::string_view path) {
    if (path.empty()) return {};
    // The empty case has returned by now; size() - 1 would wrap around on it. The backward scan
    // also stops at a space, so "a.b c" has no extension.
    size_t i = path.size() - 1;
    while (i > 0 && path[i] != '.' && !isSeparator(path[i]) && path[i] != ' ') --i;
    if (path[i] != '.') return {};
    // A dot that starts the component is part of the name, as in "dir/.profile".
    if (i == 0 || isSeparator(path[i - 1])) return {};
    return untilQuote(path.substr(i + 1));
}

std::string fileNamePart(std::string_view path) {
    size_t start = !path.empty() && path.front() == '"' ? 1 : 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (isSeparator(path[i])) start = i + 1;
    return untilQuote(path.substr(start));
}

std::u16string fileNamePart(std::u16string_view path) {
    // Only ASCII characters take part in the rules: the same cut as on a
    // shadow of the text in which every other character is a plain letter.
    std::string shadow;
    shadow.reserve(path.size());
    for (char16_t c : path) shadow += c < 0x80 ? static_cast<char>(c) : 'x';
    const std::string part = fileNamePart(shadow);
    size_t start = !path.empty() && path.front() == u'"' ? 1 : 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (path[i] == u'\\' || path[i] == u'/') start = i + 1;
    // The shadow has one char per UTF-16 unit, so its part's length fits the original text
    // directly.
    return std::u16string(path.substr(start, part.size()));
}

std::string pathPart(std::string_view path) {
    const size_t start = !path.empty() && path.front() == '"' ? 1 : 0;
    size_t end = start;
    for (size_t i = 0; i < path.size() && path[i] != '|'; ++i)
        if (isSeparator(path[i])) end = i + 1;
    return end > start ? std::string(path.substr(start, end - start)) : std::string();
}

}  // namespace batkit::text
