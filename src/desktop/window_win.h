// The window-manager steps the window commands share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "settings/settings.h"

namespace batkit::desktop {

// The top-level window that title (as passed, in UTF-16) finds, letter
// case ignored: with Exact the whole title equals it (FindWindowW with no
// class name; an empty title looks for an untitled window), with Start the
// title begins with it, with Contains it appears anywhere in the title.
// Start and Contains pass over the console window of this process, whose
// title shows the command line that holds the text. visibleOnly passes
// over hidden windows. Of several that match, the one nearest the top of
// the stacking order. NULL when there is none.
HWND findTitledWindow(const std::u16string& title, settings::TitleMatch match = settings::TitleMatch::Exact,
                      bool visibleOnly = false);

// Makes the window layered (WS_EX_LAYERED or-ed into its extended style) with
// the alpha of the percentage. A percentage outside 0..100 leaves the window
// untouched, and so does a NULL window.
void applyOpacity(HWND window, int32_t percentage);

}  // namespace batkit::desktop
