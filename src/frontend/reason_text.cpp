#include "frontend/reason_text.h"

namespace batkit {

namespace {

constexpr size_t npos = std::string_view::npos;

bool endsAuthority(char c) {
    const auto b = static_cast<unsigned char>(c);
    return c == '/' || c == '?' || c == '#' || b <= 0x20 || b == 0x7F;
}

// Appends text[from, to) with the password of the authority starting at
// authority (and running to the first byte that ends one) hidden; returns
// where the authority ends.
size_t appendAuthority(std::string& out, std::string_view text, size_t authority) {
    size_t end = authority;
    while (end < text.size() && !endsAuthority(text[end])) ++end;
    const std::string_view part = text.substr(authority, end - authority);
    const size_t at = part.rfind('@');
    const size_t colon = at == npos ? npos : part.substr(0, at).find(':');
    if (colon == npos || colon + 1 == at) {
        out += part;
    } else {
        out += part.substr(0, colon + 1);
        out += "***";
        out += part.substr(at);
    }
    return end;
}

}  // namespace

std::string hideUrlPasswords(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    for (size_t marker = text.find("://"); marker != npos; marker = text.find("://", pos)) {
        out += text.substr(pos, marker + 3 - pos);
        pos = appendAuthority(out, text, marker + 3);
    }
    out += text.substr(pos);
    return out;
}

std::string hideUrlPassword(std::string_view url) {
    const size_t marker = url.find("://");
    if (marker != npos && marker < url.find_first_of("/?#")) return hideUrlPasswords(url);
    std::string out;
    const size_t end = appendAuthority(out, url, 0);
    out += hideUrlPasswords(url.substr(end));
    return out;
}

std::string hideValuePassword(std::string_view value) {
    const size_t marker = value.find("://");
    const size_t start = marker != npos && marker < value.find_first_of("/?#") ? marker + 3 : 0;
    const size_t at = value.rfind('@');
    const size_t colon = at == npos || at < start ? npos : value.substr(0, at).find(':', start);
    if (colon == npos || colon + 1 == at) return hideUrlPasswords(value);
    std::string out(value.substr(0, colon + 1));
    out += "***";
    out += value.substr(at);
    return out;
}

std::string escapeControlBytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b != 0x7F) {
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += "0123456789ABCDEF"[b >> 4];
            out += "0123456789ABCDEF"[b & 15];
        }
    }
    return out;
}

std::string reasonText(std::string_view text) { return escapeControlBytes(hideUrlPasswords(text)); }

}  // namespace batkit
