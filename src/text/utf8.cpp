/*
 * Converts text between UTF-8, UTF-16 and Latin-1, and checks UTF-8. The strict side rests on
 * sequenceAt, which measures and decodes one sequence; isUtf8 and utf8ToUtf16 step through their
 * input by the length it returns. In the other direction utf16ToUtf8 joins surrogate pairs and
 * passes each code point to appendUtf8. utf8ToLatin1 has its own, looser scanner and does not use
 * sequenceAt.
 */
#include "text/utf8.h"

namespace batkit::text {

std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (unsigned char b : text) {
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else {
            // The top two bits go into the lead byte and the low six into the second: 0xE9 becomes
            // C3 A9. Two bytes is the most a character can need, hence the reserve of twice the
            // size.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return out;
}

namespace {
bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }
}  // namespace

std::string utf8ToLatin1(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    const size_t n = in.size();
    size_t i = 0;
    auto at = [&](size_t k) { return static_cast<unsigned char>(in[k]); };
    while (i < n) {
        const unsigned char lead = at(i);
        const size_t after = n - i - 1;  // bytes that follow the lead byte
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
        } else if ((lead & 0xE0) == 0xC0 && after >= 1) {
            if (isContinuation(at(i + 1))) {
                // C3 A9 gives 0xE9, which fits one byte; C4 80 gives 0x100, which does not and
                // becomes "?".
                const unsigned cp = ((lead & 0x1Fu) << 6) | (at(i + 1) & 0x3Fu);
                out.push_back(cp < 256 ? static_cast<char>(cp) : '?');
                i += 2;
            } else {
                out.push_back('?');
                // Only the lead byte is consumed, so the byte behind it is read again in its own
                // right: C3 41 gives "?A".
                i += 1;
            }
        } else if (((lead & 0xF0) == 0xE0 && after >= 2) || ((lead & 0xF8) == 0xF0 && after >= 3)) {
            // One "?" stands for the whole character. Only continuation bytes that are really
            // there are skipped, so E2 41 42 gives "?AB" and no plain text is swallowed. The
            // length test above keeps at(i + k) inside the input.
            const size_t maxFollow = (lead & 0xF0) == 0xE0 ? 2 : 3;
            out.push_back('?');
            size_t k = 1;
            while (k <= maxFollow && isContinuation(at(i + k))) ++k;
            i += k;
        } else {
            ++i;  // stray continuation byte, 0xF8-0xFF, or a lead byte cut short
        }
    }
    return out;
}

namespace {
// The bounds test comes first, so a sequence cut off by the end of the text counts as broken and
// is not read past the end.
bool continues(std::string_view s, size_t at) {
    return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
}

// The length of the sequence at `at` and its code point; 0 when none
// starts there. Surrogates count when allowed.
size_t sequenceAt(std::string_view s, size_t at, uint32_t& cp, bool surrogates) {
    const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[at + k])); };
    // Read without a bounds check, so the caller must pass a position below the size.
    const uint32_t lead = b(0);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    size_t n;
    uint32_t min;
    // C0 and C1 could only start overlong forms, and F5 and above would exceed U+10FFFF, so none
    // of them is accepted as a lead. min is the smallest code point that needs n bytes.
    if (lead >= 0xC2 && lead <= 0xDF) n = 2, cp = lead & 0x1F, min = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) n = 3, cp = lead & 0x0F, min = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) n = 4, cp = lead & 0x07, min = 0x10000;
    else return 0;
    for (size_t k = 1; k < n; ++k) {
        if (!continues(s, at + k)) return 0;
        cp = cp << 6 | (b(k) & 0x3F);
    }
    // E0 80 80 decodes to 0, below the minimum 0x800, and is refused as overlong; F4 90 80 80
    // decodes to 0x110000 and is refused as too large. cp has been written by then, so callers
    // must test the returned length before using it.
    if (cp < min || cp > 0x10FFFF) return 0;
    if (!surrogates && cp >= 0xD800 && cp < 0xE000) return 0;
    return n;
}
}  // namespace

size_t utf8SequenceAt(std::string_view bytes, size_t at, uint32_t& codePoint) {
    return sequenceAt(bytes, at, codePoint, false);
}

bool isUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp;
        const size_t n = sequenceAt(bytes, i, cp, false);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, for example, becomes E2 82 AC.
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf16ToUtf8(std::u16string_view units, bool keepLoneSurrogates, bool* lost) {
    if (lost) *lost = false;
    std::string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The increment inside consumes
            // the second unit, so the loop does not meet it again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (c >= 0xD800 && c < 0xE000 && !keepLoneSurrogates) {
            c = '?';
            if (lost) *lost = true;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view bytes, bool* lost) {
    if (lost) *lost = false;
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp;
        // Surrogates are allowed here so that what utf16ToUtf8 kept comes back unchanged: ED A0 80
        // gives the unit D800.
        size_t n = sequenceAt(bytes, i, cp, true);
        // The two-byte form of U+0000 that some writers use for a zero in
        // text (so the text ends there, as at any zero).
        if (n == 0 && bytes.substr(i, 2) == "\xC0\x80") cp = 0, n = 2;
        if (n == 0) {
            out.push_back(u'?');
            if (lost) *lost = true;
            ++i;
            continue;
        }
        i += n;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits 0x3D give D83D, the lower ten 0x200 give
            // DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::optional<std::string> utf16ToUtf8(std::u16string_view text) {
    bool lost = false;
    // The second argument must stay false: when lone surrogates are kept, lost is not set and the
    // check below would let them through.
    std::string out = utf16ToUtf8(text, false, &lost);
    if (lost) return std::nullopt;
    return out;
}

}  // namespace batkit::text
