#include "text/strings.h"

#include <cmath>
#include <exception>
#include <initializer_list>

#include "text/ascii.h"

namespace batkit::text {

namespace {
size_t clampCount(int32_t count, size_t length) {
    // Tested before the cast, which would turn a negative count into a huge one and select the
    // whole text.
    if (count < 0) return 0;
    return static_cast<size_t>(count) > length ? length : static_cast<size_t>(count);
}
}  // namespace

std::string left(std::string_view s, int32_t count) { return std::string(s.substr(0, clampCount(count, s.size()))); }

std::string right(std::string_view s, int32_t count) {
    size_t n = clampCount(count, s.size());
    return std::string(s.substr(s.size() - n));
}

std::string mid(std::string_view s, int32_t start) {
    if (start <= 1) return std::string(s);
    // A start equal to the length is still valid: "abc" from 3 gives "c", from 4 nothing.
    if (static_cast<size_t>(start) > s.size()) return {};
    return std::string(s.substr(static_cast<size_t>(start) - 1));
}

int32_t strpos(std::string_view s, std::string_view pattern) {
    if (s.empty() || pattern.empty()) return 0;
    size_t at = s.find(pattern);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(at + 1);
}

std::string strreplace(std::string_view s, std::string_view pattern, std::string_view replacement) {
    // An empty pattern matches everywhere with no length, so the loop below would never advance.
    if (pattern.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    for (;;) {
        size_t at = s.find(pattern, i);
        if (at == std::string_view::npos) break;
        out.append(s.substr(i, at - i));
        out.append(replacement);
        // The search resumes after the match in the source, so inserted text is never searched:
        // "aaa" with "aa" replaced by "b" gives "ba".
        i = at + pattern.size();
    }
    out.append(s.substr(i));
    return out;
}

std::string strsplit(std::string_view s, int32_t field, std::string_view separator) {
    if (field < 1) return {};
    if (separator.empty()) return field == 1 ? std::string(s) : std::string();
    const char sep = separator.front();
    size_t begin = 0;
    // Neighbouring separators enclose an empty field: in "a,,b" split at a comma, field 2 is empty
    // and field 3 is "b".
    for (int32_t k = 1;; ++k) {
        size_t end = s.find(sep, begin);
        if (k == field) return std::string(s.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) return {};
        begin = end + 1;
    }
}

int32_t strcount(std::string_view s, std::string_view pattern) {
    if (s.empty() || pattern.empty()) return 0;
    int32_t count = 0;
    for (size_t at = s.find(pattern); at != std::string_view::npos; at = s.find(pattern, at + pattern.size())) ++count;
    return count;
}

std::string reverseBytes(std::string_view s) { return std::string(s.rbegin(), s.rend()); }

char characterOption(std::string_view option) {
    size_t b = 0, e = option.size();
    while (b < e && option[b] == ' ') ++b;
    while (e > b && option[e - 1] == ' ') --e;
    // Exactly one byte must remain; empty, all-space and longer options fall back to the space.
    return e - b == 1 ? option[b] : ' ';
}

std::string trimLeft(std::string_view s, char c) {
    size_t b = s.find_first_not_of(c);
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string trimRight(std::string_view s, char c) {
    size_t e = s.find_last_not_of(c);
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string trimBoth(std::string_view s, char c) { return trimLeft(trimRight(s, c), c); }

// Widths pass through single precision, so large ones may change: 16777217 becomes 16777216.
// 2147483647 rounds up to 2147483648 and is refused with -1.
int64_t fieldWidth(int64_t value) {
    // volatile forces a real single-precision store: the x87 unit of a
    // 32-bit build would otherwise keep the value at extended precision.
    volatile float f = static_cast<float>(value);
    const float r = std::nearbyint(static_cast<float>(f));
    // 2147483648.0f is the first float beyond the signed 32-bit range.
    if (!(r >= -2147483648.0f && r < 2147483648.0f)) return -1;
    return static_cast<int64_t>(r);
}

namespace {
// The field of /setleft and /setright: part and pad copies of fill, the
// part first when left-aligned. False, with out empty, when it cannot be
// held: a width of hundreds of megabytes may not fit in a 32-bit process,
// and the run prints nothing rather than end on an exception.
bool alignedField(std::string_view part, uint64_t pad, std::string_view fill, bool leftAligned, std::string& out) {
    if (pad * fill.size() + part.size() > out.max_size()) return false;
    try {
        out.reserve(static_cast<size_t>(pad * fill.size() + part.size()));
        if (leftAligned) out.append(part);
        if (fill.size() == 1) out.append(static_cast<size_t>(pad), fill.front());
        else
            for (uint64_t k = 0; k < pad; ++k) out.append(fill);
        if (!leftAligned) out.append(part);
    } catch (const std::exception&) {
        std::string().swap(out);
        return false;
    }
    return true;
}

bool setAligned(std::string_view s, int64_t width, char fill, bool leftAligned, std::string& out) {
    out.clear();
    const int64_t w = fieldWidth(width);
    if (w <= 0) return false;
    const size_t m = static_cast<uint64_t>(w) < s.size() ? static_cast<size_t>(w) : s.size();
    return alignedField(s.substr(0, m), static_cast<uint64_t>(w) - m, std::string_view(&fill, 1), leftAligned, out);
}
}  // namespace

bool setLeft(std::string_view s, int64_t width, char fill, std::string& out) { return setAligned(s, width, fill, true, out); }
bool setRight(std::string_view s, int64_t width, char fill, std::string& out) { return setAligned(s, width, fill, false, out); }

std::string charFromCode(int32_t code) {
    // The low eight bits decide: 321 gives 65, "A", and -1 gives byte 255, while 256 gives 0 and
    // thus empty text.
    const unsigned char byte = static_cast<unsigned char>(static_cast<uint32_t>(code) & 0xFF);
    return byte == 0 ? std::string() : std::string(1, static_cast<char>(byte));
}

// The unsigned cast keeps bytes above 0x7F at 128 to 255 where char is signed.
int32_t asciiCode(std::string_view s) { return s.empty() ? 0 : static_cast<unsigned char>(s.front()); }

namespace {
// Text the byte rules serve for: a single-byte encoding, or texts of ASCII
// alone (ASCII is one character of one byte in every encoding, and never
// part of a longer one that starts with it).
bool byteRulesServe(const Encoding& e, std::initializer_list<std::string_view> texts) {
    if (!e.multiByte()) return true;
    for (std::string_view t : texts)
        if (!isAscii(t)) return false;
    return true;
}

// Whole characters of `c` repeated at the start of s, in bytes.
size_t leadingRun(const Characters& chars, std::string_view c) {
    size_t k = 0;
    while (k < chars.count() && chars.at(k) == c) ++k;
    return chars.offset(k);
}

// The byte offset after the last character of s that is not c.
size_t endOfLastOther(const Characters& chars, std::string_view c) {
    size_t end = 0;
    for (size_t k = 0; k < chars.count(); ++k)
        if (chars.at(k) != c) end = chars.offset(k + 1);
    return end;
}

bool setAlignedCharacters(std::string_view s, int64_t width, std::string_view fill, const Encoding& e, bool leftAligned,
                          std::string& out) {
    out.clear();
    const int64_t w = fieldWidth(width);
    if (w <= 0) return false;
    const Characters chars(e, s);
    const size_t m = static_cast<uint64_t>(w) < chars.count() ? static_cast<size_t>(w) : chars.count();
    return alignedField(s.substr(0, chars.offset(m)), static_cast<uint64_t>(w) - m, fill, leftAligned, out);
}
}  // namespace

size_t characterCount(std::string_view s, const Encoding& e) {
    return byteRulesServe(e, {s}) ? s.size() : Characters(e, s).count();
}

std::string left(std::string_view s, int32_t count, const Encoding& e) {
    if (byteRulesServe(e, {s})) return left(s, count);
    const Characters chars(e, s);
    return std::string(s.substr(0, chars.offset(clampCount(count, chars.count()))));
}

std::string right(std::string_view s, int32_t count, const Encoding& e) {
    if (byteRulesServe(e, {s})) return right(s, count);
    const Characters chars(e, s);
    return std::string(s.substr(chars.offset(chars.count() - clampCount(count, chars.count()))));
}

std::string mid(std::string_view s, int32_t start, const Encoding& e) {
    if (byteRulesServe(e, {s})) return mid(s, start);
    if (start <= 1) return std::string(s);
    const Characters chars(e, s);
    return std::string(s.substr(chars.offset(static_cast<size_t>(start) - 1)));
}

int32_t strpos(std::string_view s, std::string_view pattern, const Encoding& e) {
    if (byteRulesServe(e, {s, pattern})) return strpos(s, pattern);
    if (s.empty() || pattern.empty()) return 0;
    const Characters chars(e, s);
    const size_t at = chars.find(pattern);
    return at == std::string_view::npos ? 0 : static_cast<int32_t>(chars.indexOf(at) + 1);
}

std::string strreplace(std::string_view s, std::string_view pattern, std::string_view replacement, const Encoding& e) {
    if (byteRulesServe(e, {s, pattern})) return strreplace(s, pattern, replacement);
    if (pattern.empty()) return std::string(s);
    const Characters chars(e, s);
    std::string out;
    out.reserve(s.size());
    size_t i = 0;
    for (size_t at = chars.find(pattern); at != std::string_view::npos; at = chars.find(pattern, i)) {
        out.append(s.substr(i, at - i));
        out.append(replacement);
        i = at + pattern.size();
    }
    out.append(s.substr(i));
    return out;
}

std::string strsplit(std::string_view s, int32_t field, std::string_view separator, const Encoding& e) {
    if (byteRulesServe(e, {s, separator})) return strsplit(s, field, separator);
    if (field < 1) return {};
    if (separator.empty()) return field == 1 ? std::string(s) : std::string();
    const std::string_view sep = Characters(e, separator).at(0);
    const Characters chars(e, s);
    size_t begin = 0;
    for (int32_t k = 1;; ++k) {
        const size_t end = chars.find(sep, begin);
        if (k == field)
            return std::string(s.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
        if (end == std::string_view::npos) return {};
        begin = end + sep.size();
    }
}

int32_t strcount(std::string_view s, std::string_view pattern, const Encoding& e) {
    if (byteRulesServe(e, {s, pattern})) return strcount(s, pattern);
    if (s.empty() || pattern.empty()) return 0;
    const Characters chars(e, s);
    int32_t count = 0;
    for (size_t at = chars.find(pattern); at != std::string_view::npos; at = chars.find(pattern, at + pattern.size()))
        ++count;
    return count;
}

std::string reverseCharacters(std::string_view s, const Encoding& e) {
    if (byteRulesServe(e, {s})) return reverseBytes(s);
    const Characters chars(e, s);
    std::string out;
    out.reserve(s.size());
    for (size_t k = chars.count(); k > 0; --k) out.append(chars.at(k - 1));
    return out;
}

std::string characterOption(std::string_view option, const Encoding& e) {
    size_t b = 0, end = option.size();
    while (b < end && option[b] == ' ') ++b;
    while (end > b && option[end - 1] == ' ') --end;
    const std::string_view rest = option.substr(b, end - b);
    if (rest.empty()) return " ";
    const Characters chars(e, rest);
    return chars.count() == 1 ? std::string(rest) : std::string(" ");
}

std::string trimLeft(std::string_view s, std::string_view c, const Encoding& e) {
    if (c.size() == 1 && byteRulesServe(e, {s})) return trimLeft(s, c.front());
    const Characters chars(e, s);
    return std::string(s.substr(leadingRun(chars, c)));
}

std::string trimRight(std::string_view s, std::string_view c, const Encoding& e) {
    if (c.size() == 1 && byteRulesServe(e, {s})) return trimRight(s, c.front());
    const Characters chars(e, s);
    return std::string(s.substr(0, endOfLastOther(chars, c)));
}

std::string trimBoth(std::string_view s, std::string_view c, const Encoding& e) {
    return trimLeft(trimRight(s, c, e), c, e);
}

bool setLeft(std::string_view s, int64_t width, std::string_view fill, const Encoding& e, std::string& out) {
    if (fill.size() == 1 && byteRulesServe(e, {s})) return setLeft(s, width, fill.front(), out);
    return setAlignedCharacters(s, width, fill, e, true, out);
}

bool setRight(std::string_view s, int64_t width, std::string_view fill, const Encoding& e, std::string& out) {
    if (fill.size() == 1 && byteRulesServe(e, {s})) return setRight(s, width, fill.front(), out);
    return setAlignedCharacters(s, width, fill, e, false, out);
}

std::string charFromCode(int32_t code, const Encoding& e) {
    if (e.kind != Encoding::Kind::Utf8) return charFromCode(code);
    if (code <= 0) return {};
    return utf8FromCodePoint(static_cast<uint32_t>(code));
}

int32_t asciiCode(std::string_view s, const Encoding& e) {
    if (e.kind != Encoding::Kind::Utf8 || s.empty()) return asciiCode(s);
    return static_cast<int32_t>(utf8CodePointAt(s, 0));
}

}  // namespace batkit::text
