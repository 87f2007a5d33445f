/*
 * Implements byte-wise string operations: cutting, searching, replacing, splitting, trimming,
 * aligning and character codes. Each function works only on its arguments, and positions and field
 * numbers are 1-based with 0 for "not found". Both aligners share setAligned, which takes its
 * width from fieldWidth and writes into the caller's string; the other text operations return new
 * strings.
 */
#include "text/strings.h"

#include <cmath>
#include <new>
#include <stdexcept>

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
// Returns false with out empty when the width is not positive, out of range or cannot be
// allocated. out is cleared before s is read, so s must not view out's own storage.
bool setAligned(std::string_view s, int64_t width, char fill, bool leftAligned, std::string& out) {
    out.clear();
    const int64_t w = fieldWidth(width);
    if (w <= 0) return false;
    // Compared in 64 bits before narrowing to size_t. Both alignments keep the first m bytes:
    // "abcde" at width 3 gives "abc".
    const size_t m = static_cast<uint64_t>(w) < s.size() ? static_cast<size_t>(w) : s.size();
    try {
        // Reserving the full width first lets an allocation fail before any bytes are written.
        out.reserve(static_cast<size_t>(w));
        if (leftAligned) {
            out.append(s.substr(0, m));
            out.append(static_cast<size_t>(w) - m, fill);
        } else {
            out.append(static_cast<size_t>(w) - m, fill);
            out.append(s.substr(0, m));
        }
    } catch (const std::bad_alloc&) {
        // A width of hundreds of megabytes may not fit in a 32-bit process;
        // print nothing rather than end the run on an exception.
        std::string().swap(out);
        return false;
    } catch (const std::length_error&) {
        // reserve throws this one when the width exceeds the string's max_size.
        std::string().swap(out);
        return false;
    }
    return true;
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

}  // namespace batkit::text
