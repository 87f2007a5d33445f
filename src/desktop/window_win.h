// The window-manager steps the window commands share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace batkit::desktop {

// The top-level window whose whole title equals title (as passed, in
// UTF-16), ignoring letter case (FindWindowW with no class name); an empty
// title looks for an untitled window. NULL when there is none.
HWND findTitledWindow(const std::u16string& title);

// Makes the window layered (WS_EX_LAYERED or-ed into its extended style) with
// the alpha of the percentage. A percentage outside 0..100 leaves the window
// untouched, and so does a NULL window.
void applyOpacity(HWND window, int32_t percentage);

}  // namespace batkit::desktop
