// Paths that name a device rather than a file on disk, judged on the text
// alone: the reserved DOS device names (CON, NUL, COM1, LPT1, ...) in the
// last component, with or without an extension (not behind \\?\, which
// takes names as they stand), and paths in the device namespace
// (\\.\pipe\x, \\.\COM1, \\?\GLOBALROOT\...). Opening such a
// path can block (a serial port waits for its line), so the file commands
// refuse it before they open anything.
#pragma once

#include <string_view>

namespace batkit::io {

bool isDevicePath(std::string_view path);
// The same rules on a UTF-16 path (the device names are ASCII, so any other
// character only counts as not part of one).
bool isDevicePath(std::u16string_view path);

// True when one path component is a reserved device name as the system
// matches it: CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9 and LPT1-LPT9
// (also with the superscript digits 1-3), in any letter case, taken from
// the part before the first dot with trailing spaces dropped.
bool isReservedDeviceName(std::u16string_view component);

}  // namespace batkit::io
