// The two preference-file commands. Both work on the key lines of an
// INI-style file that come before its first "[group]" line, with key
// letters compared without case; the document model is in
// system/preference_document.h, the file handling in
// system/preference_file_win.h. /readpreferencevalue prints the value or
// nothing and never changes the file; /writepreferencevalue prints nothing,
// and a file it cannot open, create or hold in memory, or a key or value it
// refuses, leaves the file as it was.
#include "frontend/commands.h"
#include "system/preference_file_win.h"

namespace batkit {

// /readpreferencevalue file key: looks the key up (letters compared without
// case) among the key lines before the first "[group]" line of the file.
// Prints its value without leading and trailing spaces and tabs. Prints
// nothing when the file cannot be opened or held in memory, or the key is
// not there; the file is never changed or created.
void cmdReadPreferenceValue(Invocation& inv) {
    system::PreferenceFile file;
    if (!system::openPreferenceFile(file, inv.arg1, false)) return;
    inv.result = system::takePreferenceValue(file.doc, inv.arg2, "");
    system::closePreferenceFile(file);
}

// /writepreferencevalue file key value: stores the value (as given,
// untrimmed) under the key before the first "[group]" line of the file,
// replacing the first matching key line or adding one at the end of that
// head; creates the file when it does not exist. Prints nothing. A file that
// can only be read, cannot be created or cannot be held in memory stays as
// it was. A key or value with a line end, or a key that reading would not
// find as written (see acceptablePreferenceWrite), writes nothing and
// creates no file.
void cmdWritePreferenceValue(Invocation& inv) {
    if (!system::acceptablePreferenceWrite(inv.arg2, inv.arg3)) return;
    system::PreferenceFile file;
    bool opened = system::canOpenForReading(inv.arg1) ? system::openPreferenceFile(file, inv.arg1, true)
                                                     : system::createPreferenceFile(file, inv.arg1);
    if (!opened) return;
    system::writePreferenceValue(file.doc, inv.arg2, inv.arg3);
    system::closePreferenceFile(file);
}

}  // namespace batkit
