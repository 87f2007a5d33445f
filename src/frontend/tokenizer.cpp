#include "frontend/tokenizer.h"

#include "frontend/invocation.h"

namespace batkit {

std::vector<std::string> tokenize(std::string_view line) {
    // Text ends at the first zero byte.
    if (auto nul = line.find('\0'); nul != std::string_view::npos) line = line.substr(0, nul);

    std::vector<std::string> tokens;
    size_t i = 0;
    const size_t n = line.size();
    for (;;) {
        while (i < n && line[i] == ' ') ++i;
        if (i >= n) break;
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                tokens.emplace_back(line.substr(i + 1));
                break;
            }
            tokens.emplace_back(line.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            size_t end = line.find(' ', i);
            if (end == std::string_view::npos) {
                tokens.emplace_back(line.substr(i));
                break;
            }
            tokens.emplace_back(line.substr(i, end - i));
            i = end + 1;
        }
    }
    return tokens;
}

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

bool makeInvocation(const std::vector<std::string>& tokens, Invocation& inv) {
    // Token 0 is the program's own name; parameters start at token 1.
    if (tokens.size() < 2) return false;
    std::string_view command = trimSpaces(tokens[1]);
    if (command.empty() || command.front() != '/') return false;
    inv.command = asciiLower(command);
    std::string* args[] = {&inv.arg1, &inv.arg2, &inv.arg3, &inv.arg4, &inv.arg5};
    for (size_t k = 0; k < 5; ++k) *args[k] = tokens.size() > k + 2 ? tokens[k + 2] : std::string();
    inv.result.clear();
    return true;
}

}  // namespace batkit
