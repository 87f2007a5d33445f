#include "desktop/console_line.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace batkit::desktop {

namespace {
constexpr size_t kGrowth = 4096;
constexpr size_t kMinFree = 512;

std::string upToZero(const char* data, size_t count) {
    const void* zero = std::memchr(data, 0, count);
    return std::string(data, zero ? static_cast<const char*>(zero) - data : count);
}
}  // namespace

std::string consoleLine(const char* data, size_t count) {
    // "ab" CR LF has count 4 and a CR at index 2, so 2 bytes remain.
    if (count >= 2 && data[count - 2] == '\r') count -= 2;
    if (count == 1 && data[0] == '\x1A') return std::string(1, kEndOfInput);
    return upToZero(data, count);
}

std::string readStreamLine(const StreamReader& read) {
    std::vector<char> buffer(kGrowth);
    size_t used = 0;
    for (;;) {
        // Keeps at least 512 bytes free for each read.
        if (buffer.size() - used < kMinFree) buffer.resize(used + kGrowth);
        StreamRead r = read(buffer.data() + used, buffer.size() - used);
        // A failure before any byte gives an empty text, not kEndOfInput.
        if (r.status == StreamRead::Failed) return upToZero(buffer.data(), used);
        if (r.status == StreamRead::End || r.count == 0) break;
        // Earlier bytes held no line end, so only the new ones are searched.
        size_t from = used;
        used += std::min(r.count, buffer.size() - used);
        auto end = std::find_if(buffer.begin() + from, buffer.begin() + used,
                                [](char c) { return c == '\r' || c == '\n'; });
        if (end != buffer.begin() + used) return upToZero(buffer.data(), end - buffer.begin());
    }
    // A last line without a line end still counts as a line.
    if (used == 0) return std::string(1, kEndOfInput);
    return upToZero(buffer.data(), used);
}

MaskedKey applyMaskedKey(std::u16string& text, char16_t c) {
    const auto isLowSurrogate = [](char16_t u) { return u >= 0xDC00 && u < 0xE000; };
    MaskedKey key;
    if ((c >= 0x20 && c <= 0x7F) || c >= 0xA0) {
        text += c;
        if (!isLowSurrogate(c)) key.echo = "*";
    } else if (c == 27) {
        key.escape = true;
    } else if (c == 8) {
        const bool low = !text.empty() && isLowSurrogate(text.back());
        if (!text.empty()) text.pop_back();
        if (low && !text.empty() && text.back() >= 0xD800 && text.back() < 0xDC00) text.pop_back();
        key.echo.append({'\b', ' ', '\b'});
    } else if (c == 13) {
        key.enter = true;
    }
    return key;
}

}  // namespace batkit::desktop
