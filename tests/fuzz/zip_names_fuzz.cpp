// The entry names /zip writes, on arbitrary UTF-16 names as Windows may
// hold them (lone surrogates included): the bytes are always valid UTF-8
// that decodes back to the name with each lone surrogate as U+FFFD and "/"
// between levels, and the UTF-8 flag is asked for exactly when a byte is
// above 0x7F. The entry time is always within the DOS date range.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "transform/zip/zip_names.h"

using namespace batkit::transform;

namespace {

// Decodes strict UTF-8 (no overlong forms, no surrogates, at most U+10FFFF)
// to UTF-16; false on any invalid sequence.
bool decodeUtf8(const std::string& s, std::u16string& out) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
        }
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    const ZipTime t = clampToZipRange(
        ZipTime{1900 + data[0] * 2, data[1] % 13 + 1, data[2] % 31 + 1, data[3] % 24, data[4] % 60, data[5] % 60});
    if (t.year < 1980 || t.year > 2107) std::abort();

    std::u16string name;
    for (size_t i = 6; i + 1 < size; i += 2) name += static_cast<char16_t>(data[i] | data[i + 1] << 8);
    const std::string bytes = entryNameFromWide(name);

    std::u16string expected;  // the name with each lone surrogate replaced, "/" for "\\"
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            expected += c;
            expected += name[++i];
        } else {
            expected += (c >= 0xD800 && c <= 0xDFFF) ? char16_t(0xFFFD) : c == u'\\' ? u'/' : c;
        }
    }
    std::u16string decoded;
    if (!decodeUtf8(bytes, decoded) || decoded != expected) std::abort();

    bool high = false;
    for (char c : bytes) high = high || static_cast<unsigned char>(c) > 0x7F;
    if (needsUtf8Flag(bytes) != high) std::abort();
    return 0;
}
