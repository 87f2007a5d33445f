#include "text/characters.h"

#include <algorithm>

#include "text/utf8.h"

namespace batkit::text {

Encoding doubleByteEncoding(const std::vector<std::pair<unsigned char, unsigned char>>& leadRanges) {
    Encoding e{Encoding::Kind::DoubleByte, {}};
    for (const auto& [first, last] : leadRanges)
        for (unsigned b = first; b <= last; ++b) e.leadBytes.set(b);
    return e;
}

size_t characterSize(const Encoding& e, std::string_view s, size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    if (lead < 0x80) return 1;
    switch (e.kind) {
    case Encoding::Kind::SingleByte: return 1;
    case Encoding::Kind::Utf8: {
        uint32_t codePoint;
        return std::max<size_t>(utf8SequenceAt(s, at, codePoint), 1);
    }
    case Encoding::Kind::DoubleByte: return e.leadBytes.test(lead) && at + 1 < s.size() ? 2 : 1;
    }
    return 1;
}

uint32_t utf8CodePointAt(std::string_view s, size_t at) {
    uint32_t codePoint;
    return utf8SequenceAt(s, at, codePoint) ? codePoint : static_cast<unsigned char>(s[at]);
}

std::string utf8FromCodePoint(uint32_t c) {
    std::string out;
    if (c < 0x110000 && !(c >= 0xD800 && c < 0xE000)) appendUtf8(out, c);
    return out;
}

Characters::Characters(const Encoding& e, std::string_view text) : text_(text) {
    starts_.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); i += characterSize(e, text, i)) starts_.push_back(i);
    starts_.push_back(text.size());
}

bool Characters::startsAt(size_t at) const { return std::binary_search(starts_.begin(), starts_.end(), at); }

size_t Characters::indexOf(size_t at) const {
    return static_cast<size_t>(std::lower_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
}

size_t Characters::find(std::string_view pattern, size_t from) const {
    for (size_t at = text_.find(pattern, from); at != std::string_view::npos; at = text_.find(pattern, at + 1))
        if (startsAt(at) && startsAt(at + pattern.size())) return at;
    return std::string_view::npos;
}

}  // namespace batkit::text
