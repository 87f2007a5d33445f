#include "text/paths.h"

namespace batkit::text {

namespace {
bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A piece of the text: where it starts and how many bytes it has.
struct Span {
    size_t start = 0, length = 0;
};

// The text from start up to the first double quote after it.
Span untilQuote(std::string_view s, size_t start) {
    const size_t quote = s.find('"', start);
    return {start, (quote == std::string_view::npos ? s.size() : quote) - start};
}

Span extensionSpan(std::string_view path) {
    if (path.empty()) return {};
    size_t i = path.size() - 1;
    while (i > 0 && path[i] != '.' && !isSeparator(path[i]) && path[i] != ' ') --i;
    if (path[i] != '.') return {};
    if (i == 0 || isSeparator(path[i - 1])) return {};
    return untilQuote(path, i + 1);
}

Span fileNameSpan(std::string_view path) {
    size_t start = !path.empty() && path.front() == '"' ? 1 : 0;
    for (size_t i = 0; i < path.size(); ++i)
        if (isSeparator(path[i])) start = i + 1;
    return untilQuote(path, start);
}

Span pathSpan(std::string_view path) {
    const size_t start = !path.empty() && path.front() == '"' ? 1 : 0;
    size_t end = start;
    for (size_t i = 0; i < path.size() && path[i] != '|'; ++i)
        if (isSeparator(path[i])) end = i + 1;
    return end > start ? Span{start, end - start} : Span{};
}

std::string piece(std::string_view s, Span span) { return std::string(s.substr(span.start, span.length)); }

// The text with the bytes of every character longer than one byte as plain
// letters: the rules find the same places in it as in the text. Only
// double-byte code pages need it; in UTF-8 no ASCII byte is ever part of a
// longer character.
template <typename Rule>
std::string pieceOf(std::string_view path, const Encoding& e, Rule rule) {
    if (e.kind != Encoding::Kind::DoubleByte) return piece(path, rule(path));
    std::string shadow(path);
    for (size_t i = 0; i < path.size();) {
        const size_t n = characterSize(e, path, i);
        if (n > 1) shadow.replace(i, n, n, 'x');
        i += n;
    }
    return piece(path, rule(shadow));
}
}  // namespace

std::string extensionPart(std::string_view path) { return piece(path, extensionSpan(path)); }
std::string fileNamePart(std::string_view path) { return piece(path, fileNameSpan(path)); }
std::string pathPart(std::string_view path) { return piece(path, pathSpan(path)); }

std::u16string fileNamePart(std::u16string_view path) {
    // Only ASCII characters take part in the rules: the same cut as on a
    // shadow of the text in which every other character is a plain letter.
    std::string shadow;
    shadow.reserve(path.size());
    for (char16_t c : path) shadow += c < 0x80 ? static_cast<char>(c) : 'x';
    const Span span = fileNameSpan(shadow);
    return std::u16string(path.substr(span.start, span.length));
}

std::string extensionPart(std::string_view path, const Encoding& e) { return pieceOf(path, e, extensionSpan); }
std::string fileNamePart(std::string_view path, const Encoding& e) { return pieceOf(path, e, fileNameSpan); }
std::string pathPart(std::string_view path, const Encoding& e) { return pieceOf(path, e, pathSpan); }

}  // namespace batkit::text
