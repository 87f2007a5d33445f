#include "frontend/commands.h"
#include "system/preference_file_win.h"

namespace batkit {

// /readpreferencevalue FILE KEY
// Prints the value stored under KEY (letters compared without case) among
// the key lines before the first "[group]" line of FILE, without leading
// and trailing spaces and tabs. Prints nothing when the file cannot be
// opened or the key is not there; the file is never changed or created.
void cmdReadPreferenceValue(Invocation& inv) {
    prefs::PreferenceFile file;
    if (!prefs::openPreferenceFile(file, inv.arg1, false)) return;
    inv.result = prefs::readPreferenceValue(file.doc, inv.arg2, "");
    prefs::closePreferenceFile(file);
}

// /writepreferencevalue FILE KEY VALUE
// Stores VALUE (as given, untrimmed) under KEY before the first "[group]"
// line of FILE, replacing the first matching key line or adding one at the
// end of that head; creates FILE when it does not exist. Prints nothing.
// A file that can only be read, or cannot be created, stays as it was.
void cmdWritePreferenceValue(Invocation& inv) {
    prefs::PreferenceFile file;
    bool opened = prefs::canOpenForReading(inv.arg1) ? prefs::openPreferenceFile(file, inv.arg1, true)
                                                     : prefs::createPreferenceFile(file, inv.arg1);
    if (!opened) return;
    prefs::writePreferenceValue(file.doc, inv.arg2, inv.arg3);
    prefs::closePreferenceFile(file);
}

}  // namespace batkit
