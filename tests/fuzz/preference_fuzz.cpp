// The preference document on arbitrary file contents: parse, look up, write
// a value, serialise (whole and through a small buffer), and parse again
// what was written. A refused write changes nothing, a taken one reads
// back, and the written text settles after one more round trip.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "preferences/preference_document.h"
#include "text/utf8.h"

using namespace batkit::preferences;

namespace {
std::string trimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The text of doc handed out through a buffer of the given capacity.
std::string inPieces(const PreferenceDocument& doc, size_t capacity) {
    std::string buffer, out;
    buffer.reserve(capacity);
    const size_t limit = buffer.capacity();
    serialisePreferenceDocument(doc, buffer, [&](std::string_view piece) {
        if (piece.empty() || piece.size() > limit) std::abort();
        out.append(piece);
        return true;
    });
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes choose a key, a value and a buffer size; the rest is the file.
    if (size < 3) return 0;
    const size_t keyLen = data[0] % 8, valueLen = data[1] % 8, capacity = data[2];
    if (size < 3 + keyLen + valueLen) return 0;
    std::string key(reinterpret_cast<const char*>(data) + 3, keyLen);
    std::string value(reinterpret_cast<const char*>(data) + 3 + keyLen, valueLen);
    const std::string content(reinterpret_cast<const char*>(data) + 3 + keyLen + valueLen,
                              size - 3 - keyLen - valueLen);

    const auto startsWithMark = [](const std::string& t) {
        return t.rfind("\xef\xbb\xbf", 0) == 0 || t.rfind("\xff\xfe", 0) == 0 || t.rfind("\xfe\xff", 0) == 0;
    };
    PreferenceDocument doc = parsePreferenceDocument(content);
    // Texts go in in the document's encoding: well-formed UTF-8 for a UTF-16
    // file, as its caller makes them.
    if (doc.utf16 != Utf16::None) {
        key = batkit::text::latin1ToUtf8(key);
        value = batkit::text::latin1ToUtf8(value);
    }
    (void)readPreferenceValue(doc, key, "fallback");
    const std::string before = serialisePreferenceDocument(doc);

    // A file with zero bytes and no mark takes no write.
    const bool accepted = writePreferenceValue(doc, key, value);
    if (accepted != (acceptablePreferenceWrite(key, value) && !doc.unreadable)) std::abort();
    if (!accepted && (doc.changed || doc.content != parsePreferenceDocument(content).content)) std::abort();
    const std::string written = serialisePreferenceDocument(doc);
    if (serialisedPreferenceSize(doc) != written.size() || inPieces(doc, capacity) != written) std::abort();
    PreferenceDocument again = parsePreferenceDocument(written);
    // A file without a mark whose first kept line starts with the bytes of
    // a UTF-8 or UTF-16 mark reads back as such a file, and one with a zero
    // byte in a key or value as one to leave alone; the format cannot tell
    // them apart.
    const bool markLookalike = !doc.mark && (written.rfind("\xef\xbb\xbf", 0) == 0 || written.rfind("\xff\xfe", 0) == 0 ||
                                             written.rfind("\xfe\xff", 0) == 0 || written.find('\0') != std::string::npos);
    // Every write that is taken reads back (blanks at the ends aside), also
    // from the file's own buffer.
    if (accepted && !markLookalike) {
        if (readPreferenceValue(doc, key, "\x01missing") != trimBlanks(value)) std::abort();
        if (readPreferenceValue(again, key, "\x01missing") != trimBlanks(value)) std::abort();
        PreferenceDocument taken = parsePreferenceDocument(written);
        if (takePreferenceValue(taken, key, "\x01missing") != trimBlanks(value)) std::abort();
    }
    // Leading blanks of a value are not kept by the format, so the text
    // settles after one more round and then stays as it is.
    const std::string settled = serialisePreferenceDocument(again);
    if (!markLookalike && !startsWithMark(settled) &&
        serialisePreferenceDocument(parsePreferenceDocument(settled)) != settled)
        std::abort();
    // An unchanged document read back from its own text serialises the same.
    if (doc.mark || !startsWithMark(before))
        if (serialisePreferenceDocument(parsePreferenceDocument(before)) != before) std::abort();
    return 0;
}
