/*
 * Splits a command line at spaces and fills an Invocation from the tokens. One template cuts both
 * the single-byte and the UTF-16 line, and makeInvocation then pairs the two lists by index, so
 * they have to come from the same line to match. The command must start with "/" before the
 * Invocation is touched.
 */
#include "frontend/tokenizer.h"

#include "frontend/invocation.h"

namespace batkit {

namespace {

template <typename Char>
std::vector<std::basic_string<Char>> split(std::basic_string_view<Char> line) {
    using View = std::basic_string_view<Char>;
    // Text ends at the first zero.
    if (auto nul = line.find(Char(0)); nul != View::npos) line = line.substr(0, nul);

    std::vector<std::basic_string<Char>> tokens;
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        while (i < n && line[i] == Char(' ')) ++i;
        if (i >= n) break;
        // A quote inside a token is ordinary text: a"b c" splits into a"b and c".
        if (line[i] == Char('"')) {
            size_t close = line.find(Char('"'), i + 1);
            if (close == View::npos) {
                tokens.emplace_back(line.substr(i + 1));
                break;
            }
            tokens.emplace_back(line.substr(i + 1, close - i - 1));
            // No space is needed after the closing quote, so "a"b gives a and b; "" gives an empty
            // token, which keeps later arguments in their positions.
            i = close + 1;
        } else {
            size_t end = line.find(Char(' '), i);
            if (end == View::npos) {
                tokens.emplace_back(line.substr(i));
                break;
            }
            tokens.emplace_back(line.substr(i, end - i));
            i = end + 1;
        }
    }
    return tokens;
}

}  // namespace

std::vector<std::string> tokenize(std::string_view line) { return split(line); }
std::vector<std::u16string> tokenize(std::u16string_view line) { return split(line); }

std::string_view trimSpaces(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    return text.substr(b, e - b);
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool makeInvocation(const std::vector<std::string>& tokens, const std::vector<std::u16string>& wide, Invocation& inv) {
    // Token 0 is the program's own name; parameters start at token 1.
    if (tokens.size() < 2) return false;
    // A quoted command may carry spaces at its ends, so " /X " is read as /x.
    std::string_view command = trimSpaces(tokens[1]);
    if (command.empty() || command.front() != '/') return false;
    inv.command = asciiLower(command);
    std::string* args[] = {&inv.arg1, &inv.arg2, &inv.arg3, &inv.arg4, &inv.arg5};
    std::u16string* wides[] = {&inv.wide1, &inv.wide2, &inv.wide3, &inv.wide4, &inv.wide5};
    for (size_t k = 0; k < 5; ++k) {
        *args[k] = tokens.size() > k + 2 ? tokens[k + 2] : std::string();
        if (wide.size() > k + 2) {
            *wides[k] = wide[k + 2];
        } else {  // no wide line given: the bytes as Latin-1
            wides[k]->clear();
            // Without the unsigned cast, a byte such as 0xE9 would widen to 0xFFE9 where char is
            // signed.
            for (char c : *args[k]) wides[k]->push_back(static_cast<unsigned char>(c));
        }
    }
    // Counts arguments past the fifth too, though only five are stored: eight tokens give 6.
    inv.given = tokens.size() - 2;
    inv.result.clear();
    return true;
}

bool makeInvocation(const std::vector<std::string>& tokens, Invocation& inv) { return makeInvocation(tokens, {}, inv); }

}  // namespace batkit
