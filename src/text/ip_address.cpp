#include "text/ip_address.h"

#include "text/ascii.h"

namespace batkit::text {

namespace {

constexpr size_t npos = std::string_view::npos;

bool isDottedIpv4(std::string_view text) {
    int parts = 0;
    for (;;) {
        const size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || ++parts > 4) return false;
        if (dot == npos) return parts == 4;
        text.remove_prefix(dot + 1);
    }
}

// Counts the bytes of groups separated by ":" (each one to four
// hexadecimal digits; the last may be a dotted IPv4 address when
// ipv4Allowed); -1 when a group is malformed. An empty text has none.
int groupBytes(std::string_view text, bool ipv4Allowed) {
    if (text.empty()) return 0;
    int bytes = 0;
    for (;;) {
        const size_t colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (colon == npos && ipv4Allowed && group.find('.') != npos) return isDottedIpv4(group) ? bytes + 4 : -1;
        if (group.empty() || group.size() > 4) return -1;
        for (char c : group)
            if (hexDigitValue(c) < 0) return -1;
        bytes += 2;
        if (colon == npos) return bytes;
        text.remove_prefix(colon + 1);
    }
}

}  // namespace

bool isIpv6Address(std::string_view text) {
    const size_t gap = text.find("::");
    if (gap == npos) return groupBytes(text, true) == 16;
    if (text.find("::", gap + 1) != npos) return false;
    const int left = groupBytes(text.substr(0, gap), false);
    const int right = groupBytes(text.substr(gap + 2), true);
    return left >= 0 && right >= 0 && left + right <= 14;
}

}  // namespace batkit::text
