#include "transform/zip/zip_names.h"

#include "text/ascii.h"
#include "text/utf8.h"

namespace batkit::transform {

std::string entryNameFromWide(std::u16string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        uint32_t cp = name[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner
            // becomes U+FFFD below.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        text::appendUtf8(out, cp == '\\' ? '/' : cp);
    }
    return out;
}

bool needsUtf8Flag(std::string_view nameBytes) { return !text::isAscii(nameBytes); }

ZipTime clampToZipRange(ZipTime t) {
    if (t.year < 1980) return ZipTime{};
    if (t.year > 2107) return ZipTime{2107, 12, 31, 23, 59, 58};
    return t;
}

// The year has 7 bits from 1980, hence the limit 2107. Seconds are halved, so odd ones round down:
// 59 is stored as 29 and reads as 58.
DosDateTime toDosDateTime(const ZipTime& t) {
    return {uint16_t(t.hour << 11 | t.minute << 5 | t.second / 2),
            uint16_t((t.year - 1980) << 9 | t.month << 5 | t.day)};
}

}  // namespace batkit::transform
