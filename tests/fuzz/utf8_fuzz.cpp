// The UTF-8 conversions, the file-name splitting rules and the string
// rules of the multi-byte encodings on arbitrary bytes: never longer than
// promised, single-byte text and UTF-16 survive their round trips, and the
// string rules only ever cut between whole characters.
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <string>

#include "text/characters.h"
#include "text/paths.h"
#include "text/strings.h"
#include "text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string latin = batkit::text::utf8ToLatin1(bytes);
    if (latin.size() > bytes.size()) std::abort();
    const std::string utf8 = batkit::text::latin1ToUtf8(bytes);
    if (utf8.size() > 2 * bytes.size()) std::abort();
    if (batkit::text::utf8ToLatin1(utf8) != bytes) std::abort();

    for (const std::string& part : {batkit::text::extensionPart(bytes), batkit::text::fileNamePart(bytes),
                                    batkit::text::pathPart(bytes)})
        if (part.size() > bytes.size()) std::abort();

    bool lost = false;
    const std::u16string units = batkit::text::utf8ToUtf16(bytes, &lost);
    if (batkit::text::isUtf8(bytes) && (lost || batkit::text::utf16ToUtf8(units, false) != bytes)) std::abort();

    using batkit::text::Encoding;
    const Encoding encodings[] = {batkit::text::utf8Encoding(),
                                  batkit::text::doubleByteEncoding({{0x81, 0x9F}, {0xE0, 0xFC}})};
    for (const Encoding& e : encodings) {
        const batkit::text::Characters chars(e, bytes);
        const size_t count = batkit::text::characterCount(bytes, e);
        if (count != chars.count() || count > bytes.size()) std::abort();
        const int32_t whole = static_cast<int32_t>(count);
        for (int32_t n : {0, 1, 2, whole / 2, whole - 1, whole, whole + 1}) {
            if (n < 0) continue;
            // A left part and the rest make the text, both cut at a character start.
            const std::string head = batkit::text::left(bytes, n, e), rest = batkit::text::mid(bytes, n + 1, e);
            if (head + rest != bytes || !chars.startsAt(head.size())) std::abort();
            if (batkit::text::right(bytes, n, e) != bytes.substr(chars.offset(count - std::min<size_t>(n, count))))
                std::abort();
        }
        if (batkit::text::reverseCharacters(bytes, e).size() != bytes.size()) std::abort();
        if (!bytes.empty()) {
            const std::string_view first = chars.at(0);
            if (batkit::text::strcount(bytes, first, e) < 1 || batkit::text::strpos(bytes, first, e) != 1) std::abort();
        }
    }
    return 0;
}
