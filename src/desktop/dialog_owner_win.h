// The owner every dialog of the tool gets.
#pragma once

#include <windows.h>

namespace batkit::desktop {

// The foreground window when it belongs to this process, otherwise none:
// started from a batch script the tool has no window, so its dialogs
// normally appear as top-level windows of their own.
HWND dialogOwner();

}  // namespace batkit::desktop
