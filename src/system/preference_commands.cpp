// The preference-file commands. Each works on the key lines of an
// INI-style file: without a group argument those before its first
// "[group]" line, with one those of the first group of that name; key and
// group letters are compared without case. The document model is in
// system/preference_document.h, the file handling in
// system/preference_file_win.h. /readpreferencevalue prints the value or
// nothing and never changes the file; /writepreferencevalue prints nothing,
// and a file it cannot open, create or hold in memory, or a key, value or
// group it refuses, leaves the file as it was. Each failure is recorded
// with its kind; a key that is not there is "not found", so a script can
// tell it from an empty value.
#include "frontend/commands.h"
#include <windows.h>

#include "system/preference_file_win.h"

namespace batkit {

// /readpreferencevalue file key [group]: looks the key up (letters compared
// without case) among the key lines before the first "[group]" line of the
// file, or with a group among those of the first group of that name.
// Prints its value without leading and trailing spaces and tabs. Prints
// nothing when the file cannot be opened or held in memory, is no disk
// file, or the key or group is not there; the file is never changed or
// created.
void cmdReadPreferenceValue(Invocation& inv) {
    std::optional<system::PreferenceDocument> doc = system::readPreferenceFile(inv.wide1);
    if (!doc) return inv.failFile(inv.wide1.empty() ? "open" : "read", inv.arg1, GetLastError());
    if (doc->unreadable)
        return inv.fail(Outcome::BadData, inQuotes(inv.arg1) + " holds zero bytes but no byte-order mark");
    if (!system::acceptablePreferenceGroup(inv.arg3))
        return inv.fail(Outcome::Usage, inQuotes(inv.arg3) + " is no group name (it holds ], a line end, or blanks at an end)");
    // A line end is never part of a value, so it marks a key not found.
    std::string value = system::takePreferenceValue(*doc, inv.text(2), "\n", inv.text(3));
    if (value == "\n") {
        std::string where = inv.arg3.empty() ? std::string(" before the first group") : " in group " + inQuotes(inv.arg3);
        return inv.fail(Outcome::NotFound, "no key " + inQuotes(inv.arg2) + where + " of " + inQuotes(inv.arg1));
    }
    inv.result = std::move(value);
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
// as written (see acceptablePreferenceWrite), or a group name it could not
// find again writes nothing and creates no file.
void cmdWritePreferenceValue(Invocation& inv) {
    if (!system::acceptablePreferenceWrite(inv.text(2), inv.text(3), inv.text(4)))
        return inv.fail(Outcome::Usage, "refused: a line end in the key, value or group, a key that is empty, holds =, "
                                        "starts with [ or ;, or has blanks at an end, or a group with ] or blanks at an end");
    system::changePreferenceFile(
        inv.wide1,
        [&inv](system::PreferenceDocument& doc) { return system::writePreferenceValue(doc, inv.arg2, inv.arg3, inv.arg4); },
        inv.failure);
}

}  // namespace batkit
