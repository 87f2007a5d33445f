// Text rules of the dialogs: the message box with check box's accepted
// types, the open/save dialogs' filter list and initial folder and name, and
// the folder dialog's initial path and printed path.
#pragma once

#include <cstdint>
#include <string>

namespace batkit::desktop {

// The value the message box with check box returns, without showing
// anything, once the user has ticked "don't show again": no button code
// (1..11) and not the "unavailable" value 0.
constexpr int kSuppressedMessageBoxValue = 100;

// Only MB_OK, MB_OKCANCEL, MB_YESNO and the four single icons pass;
// everything else (combinations included) gives 0.
int messageBoxCheckType(int64_t requested);

// "Text|*.txt|All|*.*" as the NUL-separated pair list the file dialogs want:
// the pattern with every "|" turned into a zero byte, followed by three zero
// bytes (so the list always ends in two). An empty pattern gives no pairs.
std::string filterList(const std::string& pattern);

struct InitialFile {
    std::string directory;  // empty: the dialog's own default folder
    std::string fileName;   // empty: the name field starts empty
};

// Splits the default file at its last backslash (only when that backslash
// is not the first byte); the name is cut to 259 bytes and cleared when it
// is not usable as a file name (see isUsableFileName).
InitialFile initialFile(const std::string& defaultFile);

// False for an empty name and for one holding a control byte (below 0x20)
// or any of " \ / : * ? < > |.
bool isUsableFileName(const std::string& name);

// The folder dialog's initial selection: cut to 259 bytes, and a trailing
// backslash removed when the text is longer than three bytes (C:\ stays).
std::string initialFolder(const std::string& folder);

// The chosen folder as printed: a backslash appended unless it already
// ends in one; an empty path stays empty.
std::string withTrailingBackslash(const std::string& path);

}  // namespace batkit::desktop
