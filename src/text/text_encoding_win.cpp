/*
 * Builds the Encoding of the Windows text code page on the first textEncoding() call; later calls
 * return the same object without asking for the code page again.
 */
#include "text/text_encoding_win.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "win32/wide_text.h"

namespace batkit::text {

namespace {
Encoding encodingOf(UINT codePage) {
    if (codePage == CP_UTF8) return utf8Encoding();
    CPINFO info{};
    if (!GetCPInfo(codePage, &info) || info.MaxCharSize != 2) return singleByteEncoding();
    std::vector<std::pair<unsigned char, unsigned char>> ranges;
    // LeadByte holds first/last pairs; a zero first byte ends the list early.
    for (size_t k = 0; k + 1 < MAX_LEADBYTES && info.LeadByte[k] != 0; k += 2)
        ranges.emplace_back(info.LeadByte[k], info.LeadByte[k + 1]);
    return doubleByteEncoding(ranges);
}
}  // namespace

const Encoding& textEncoding() {
    static const Encoding encoding = encodingOf(win32::textCodePage());
    return encoding;
}

}  // namespace batkit::text
