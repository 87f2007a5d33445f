// Text rules of the dialogs: the message box with check box's accepted
// types, the open/save dialogs' filter list and initial folder and name, and
// the folder dialog's initial path and printed path. Each rule has a
// single-byte and a UTF-16 form (the texts as the command line passed
// them); lengths count bytes or UTF-16 units.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace batkit::desktop {

// The value the message box with check box returns, without showing
// anything, once the user has ticked "don't show again": no button code
// (1..11) and not the "unavailable" value 0.
constexpr int kSuppressedMessageBoxValue = 100;

// What a message box prints when it was closed by its time-out: the
// system's own code for that (MB_TIMEDOUT), no button code either.
constexpr int kTimedOutMessageBoxValue = 32000;

// A dialog's time-out argument, when one is given: a whole number as number
// arguments are read, 0 (no time-out) to settings::kMaxDialogTimeoutSeconds;
// nullopt for any other text.
std::optional<uint32_t> timeoutArgument(std::string_view text);

// Only MB_OK, MB_OKCANCEL, MB_YESNO and the four single icons pass;
// everything else (combinations included) gives 0.
int messageBoxCheckType(int64_t requested);

// "Text|*.txt|All|*.*" as the NUL-separated pair list the file dialogs want:
// the pattern with every "|" turned into a zero byte, followed by three zero
// bytes (so the list always ends in two). An empty pattern gives no pairs.
std::string filterList(const std::string& pattern);
std::u16string filterList(const std::u16string& pattern);

template <typename String>
struct BasicInitialFile {
    String directory;  // empty: the dialog's own default folder
    String fileName;   // empty: the name field starts empty
};
using InitialFile = BasicInitialFile<std::string>;
using WideInitialFile = BasicInitialFile<std::u16string>;

// Splits the default file at its last backslash (only when that backslash
// is not the first byte); the name is cut to 259 bytes and cleared when it
// is not usable as a file name (see isUsableFileName).
InitialFile initialFile(const std::string& defaultFile);
WideInitialFile initialFile(const std::u16string& defaultFile);

// False for an empty name and for one holding a control byte (below 0x20)
// or any of " \ / : * ? < > |.
bool isUsableFileName(const std::string& name);
bool isUsableFileName(const std::u16string& name);

// The folder dialog's initial selection: cut to 259 bytes, and a trailing
// backslash removed when the text is longer than three bytes (C:\ stays).
std::string initialFolder(const std::string& folder);
std::u16string initialFolder(const std::u16string& folder);

// The chosen folder as printed: a backslash appended unless it already
// ends in one; an empty path stays empty.
std::string withTrailingBackslash(const std::string& path);
std::u16string withTrailingBackslash(const std::u16string& path);

}  // namespace batkit::desktop
