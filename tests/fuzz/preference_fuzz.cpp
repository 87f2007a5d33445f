// The preference document on arbitrary file contents: parse, look up, write
// a value, serialise, and parse again what was written. The value written
// must read back, and the written text settles after one more round trip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "system/preference_document.h"

using namespace batkit::prefs;

namespace {
std::string trimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}
bool plainToken(const std::string& s) {
    for (char c : s)
        if (c == '\r' || c == '\n' || c == '=' || c == '\0' || c == ';' || c == '[' || c == ' ' || c == '\t' ||
            static_cast<unsigned char>(c) >= 0x80)
            return false;
    return !s.empty();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes choose a key and a value; the rest is the file.
    if (size < 2) return 0;
    const size_t keyLen = data[0] % 8, valueLen = data[1] % 8;
    if (size < 2 + keyLen + valueLen) return 0;
    const std::string key(reinterpret_cast<const char*>(data) + 2, keyLen);
    const std::string value(reinterpret_cast<const char*>(data) + 2 + keyLen, valueLen);
    const std::string content(reinterpret_cast<const char*>(data) + 2 + keyLen + valueLen,
                              size - 2 - keyLen - valueLen);

    PreferenceDocument doc = parsePreferenceDocument(content);
    (void)readPreferenceValue(doc, key, "fallback");
    const std::string before = serialisePreferenceDocument(doc);

    writePreferenceValue(doc, key, value);
    const std::string written = serialisePreferenceDocument(doc);
    PreferenceDocument again = parsePreferenceDocument(written);
    // A single-byte file whose first kept line starts with the bytes of the
    // UTF-8 mark reads back as a UTF-8 file; the format cannot tell them apart.
    const bool markLookalike = !doc.utf8 && written.rfind("\xef\xbb\xbf", 0) == 0;
    if (plainToken(key) && value.find_first_of("\r\n") == std::string::npos && !doc.utf8 && !markLookalike) {
        if (readPreferenceValue(again, key, "\x01missing") != trimBlanks(value)) std::abort();
    }
    // Leading blanks of a value are not kept by the format, so the text
    // settles after one more round and then stays as it is.
    const std::string settled = serialisePreferenceDocument(again);
    if (!markLookalike && settled.rfind("\xef\xbb\xbf", 0) != 0 &&
        serialisePreferenceDocument(parsePreferenceDocument(settled)) != settled)
        std::abort();
    // An unchanged document read back from its own text serialises the same.
    if (doc.utf8 || before.rfind("\xef\xbb\xbf", 0) != 0)
        if (serialisePreferenceDocument(parsePreferenceDocument(before)) != before) std::abort();
    return 0;
}
