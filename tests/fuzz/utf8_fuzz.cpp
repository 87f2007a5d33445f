// Both UTF-8 conversions and the file-name splitting rules on arbitrary
// bytes: never longer than promised, and single-byte text survives the
// round trip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/paths.h"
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
    return 0;
}
