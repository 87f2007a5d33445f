/*
 * Turns argument text into 64-bit integers and integers back into text. Parsing accumulates in
 * unsigned arithmetic, so oversized input wraps instead of failing, while a separate check scans
 * the text again and reports overflow, missing digits or leftovers. The two scanners hold their
 * own copies of the sign, prefix and digit rules, so a change to one has to be repeated in the
 * other.
 */
#include "frontend/numbers.h"

namespace batkit {

int64_t parseInteger(std::string_view text) {
    if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;

    bool negative = false;
    if (i < n && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }

    uint64_t base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i < n && text[i] == '%') {
        base = 2;
        ++i;
    }

    uint64_t value = 0;  // unsigned so that the wrap-around is defined
    for (; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else break;
        // Hex letters are decoded whatever the base, so this test ends "12A" at 12 and "%102" at
        // binary 10, which is 2.
        if (digit >= base) break;
        value = value * base + digit;
    }
    if (negative) value = 0 - value;
    return static_cast<int64_t>(value);
}

// The text is not cut at a zero character here, so "12" followed by one parses as 12 but is not
// whole.
bool isWholeNumber(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
    uint64_t base = 10;
    if (i < n && (text[i] == '$' || text[i] == '%')) base = text[i++] == '$' ? 16 : 2;
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < n; ++i, ++digits) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else break;
        if (digit >= base) break;
        // Checked before multiplying, because a wrapped product could look valid: after
        // 1844674407370955161 in decimal, digit 5 still fits and 6 is refused.
        if (value > (UINT64_MAX - digit) / base) return false;
        value = value * base + digit;
    }
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    return digits > 0 && i == n;
}

std::string formatDecimal(int64_t value) {
    char buf[24];
    char* p = buf + sizeof buf;
    // Negating as unsigned covers the lowest value, whose magnitude 2^63 does not fit int64_t.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (value < 0) *--p = '-';
    return std::string(p, buf + sizeof buf);
}

namespace {
std::string formatPowerOfTwo(uint64_t bits, unsigned shift) {
    static const char digits[] = "0123456789ABCDEF";
    const uint64_t mask = (1u << shift) - 1;
    char buf[64];
    char* p = buf + sizeof buf;
    do {
        *--p = digits[bits & mask];
        // The unsigned shift brings in zeros, so the loop ends even for negative input; -1 in
        // hexadecimal gives sixteen F digits.
        bits >>= shift;
    } while (bits);
    return std::string(p, buf + sizeof buf);
}
}  // namespace

std::string formatHex(int64_t value) { return formatPowerOfTwo(static_cast<uint64_t>(value), 4); }
std::string formatBinary(int64_t value) { return formatPowerOfTwo(static_cast<uint64_t>(value), 1); }

}  // namespace batkit
