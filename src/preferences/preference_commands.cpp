// The preference-file commands. Each works on the key lines of an
// INI-style file: without a group argument those before its first
// "[group]" line, with one those of the first group of that name; key and
// group letters are compared without case. The document model is in
// preferences/preference_document.h, the file handling in
// preferences/preference_file_win.h. Keys, values and groups go into the file
// in its own encoding from the command line's UTF-16 text (every character
// whole in a UTF-8 or UTF-16 file), and a value read comes back in the
// text code page like every text from outside. /readpreferencevalue prints
// the value or nothing and never changes the file; /writepreferencevalue
// prints nothing, and a file it cannot open, create or hold in memory, or a
// key, value or group it refuses, leaves the file as it was. Each failure
// is recorded with its kind; a key or group that is not there is "not
// found", so a script can tell it from an empty value.
#include "frontend/commands.h"
#include <windows.h>

#include "preferences/preference_file_win.h"
#include "text/utf8.h"

namespace batkit {

namespace {

// Argument k in the document's encoding; a character the encoding lacks
// is a usage failure (it is read or written as "?").
std::string documentArgument(Invocation& inv, const preferences::PreferenceDocument& doc, int k, const char* done,
                             bool& lost) {
    const std::u16string* wides[] = {&inv.wide1, &inv.wide2, &inv.wide3, &inv.wide4, &inv.wide5};
    std::string text = preferences::toDocumentText(doc, *wides[k - 1], lost);
    if (lost)
        inv.fail(Outcome::Usage, "argument " + std::to_string(k) + " holds characters " +
                                     preferences::documentEncodingWords(doc) + " lacks; they were " + done + " as ?");
    return text;
}

}  // namespace

// /readpreferencevalue file key [group]: looks the key up (letters compared
// without case) among the key lines before the first "[group]" line of the
// file, or with a group among those of the first group of that name.
// Prints its value without leading and trailing spaces and tabs. Prints
// nothing when the file cannot be opened or held in memory, is no disk
// file, or the key or group is not there; the file is never changed or
// created.
void cmdReadPreferenceValue(Invocation& inv) {
    std::optional<preferences::PreferenceDocument> doc = preferences::readPreferenceFile(inv.wide1);
    if (!doc) return inv.failFile(inv.wide1.empty() ? "open" : "read", inv.arg1, GetLastError());
    if (doc->unreadable)
        return inv.fail(Outcome::BadData, inQuotes(inv.arg1) + " holds zero bytes but no byte-order mark");
    bool lost = false;
    const std::string key = documentArgument(inv, *doc, 2, "read", lost);
    const std::string group = documentArgument(inv, *doc, 3, "read", lost);
    // Checked in the file's encoding: in a double-byte code page the second
    // byte of a character may be the byte of "]".
    if (!preferences::acceptablePreferenceGroup(group))
        return inv.fail(Outcome::Usage, inQuotes(inv.arg3) + " is no group name (it holds ], a line end, or blanks at an end)");
    // Only the encoding is needed once the value is taken out.
    preferences::PreferenceDocument encoding;
    encoding.utf8 = doc->utf8;
    encoding.utf16 = doc->utf16;
    // A line end is never part of a value, so it marks a key not found.
    preferences::PreferenceMiss miss = preferences::PreferenceMiss::None;
    std::string value = preferences::takePreferenceValue(*doc, key, "\n", group, &miss);
    if (value == "\n") {
        if (miss == preferences::PreferenceMiss::Group)
            return inv.fail(Outcome::NotFound, "no group " + inQuotes(inv.arg3) + " in " + inQuotes(inv.arg1));
        std::string where = inv.arg3.empty() ? std::string(" before the first group") : " in group " + inQuotes(inv.arg3);
        return inv.fail(Outcome::NotFound, "no key " + inQuotes(inv.arg2) + where + " of " + inQuotes(inv.arg1));
    }
    inv.result = preferences::toProgramText(encoding, std::move(value), lost);
    inv.resultLostText(lost);
}

// /writepreferencevalue file key value [group]: stores the value (as
// given, untrimmed) under the key before the first "[group]" line of the
// file, or with a group in the first group of that name, replacing the
// first matching key line or adding one after the last line of that part;
// a group that is not there is added at the end with the key. Creates the
// file when it does not exist. The new text replaces the file with one move
// from a temporary file beside it, under a lock that parallel writers of
// the same file take in turn. Prints nothing. A file that can only be read,
// cannot be created, is no disk file or cannot be held in memory stays as
// it was. A key or value with a line end, a key that reading would not find
// as written (see acceptablePreferenceWrite), a group name it could not
// find again, or a key or group with a character a single-byte file's code
// page lacks (two such keys would be the same "?" key) writes nothing and
// creates no file; a value's characters the code page lacks are written
// as "?".
void cmdWritePreferenceValue(Invocation& inv) {
    static const char* const kRefused =
        "refused: a line end in the key, value or group, a key that is empty, holds =, "
        "starts with [ or ;, or has blanks at an end, or a group with ] or blanks at an end";
    // Refused before the file is looked at when the texts as passed show it
    // (in UTF-8 every byte below 0x80 is that character; the text code page
    // may put "]" inside a character); the write checks them again
    // in the file's encoding.
    if (!preferences::acceptablePreferenceWrite(text::utf16ToUtf8(inv.wide2, false),
                                                text::utf16ToUtf8(inv.wide3, false),
                                                text::utf16ToUtf8(inv.wide4, false)))
        return inv.fail(Outcome::Usage, kRefused);
    preferences::changePreferenceFile(
        inv.wide1,
        [&inv](preferences::PreferenceDocument& doc) {
            bool keyLost = false, valueLost = false, groupLost = false;
            const std::string key = preferences::toDocumentText(doc, inv.wide2, keyLost);
            const std::string group = preferences::toDocumentText(doc, inv.wide4, groupLost);
            if (keyLost || groupLost) {
                inv.fail(Outcome::Usage, std::string("refused: the ") + (keyLost ? "key" : "group") +
                                             " holds characters " + preferences::documentEncodingWords(doc) +
                                             " lacks, so it would be read as another; nothing was written");
                return false;
            }
            const std::string value = documentArgument(inv, doc, 3, "written", valueLost);
            if (preferences::writePreferenceValue(doc, key, value, group)) return true;
            inv.fail(Outcome::Usage, kRefused);
            return false;
        },
        inv.failure);
}

}  // namespace batkit
