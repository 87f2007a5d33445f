/*
 * Finds windows by title and sets their opacity, working out the alpha before it touches any
 * style.
 */
#include "desktop/window_win.h"

#include "desktop/window_values.h"
#include "win32/wide_text.h"

namespace batkit::desktop {

HWND findTitledWindow(const std::u16string& title) {
    return FindWindowW(nullptr, win32::asWide(title).c_str());
}

void applyOpacity(HWND window, int32_t percentage) {
    if (!window) return;
    const std::optional<uint8_t> alpha = opacityAlpha(percentage);
    if (!alpha) return;
    // The style must be set first: SetLayeredWindowAttributes works only on a window that is
    // already layered.
    const LONG style = GetWindowLongA(window, GWL_EXSTYLE) | WS_EX_LAYERED;
    SetWindowLongA(window, GWL_EXSTYLE, style);
    SetLayeredWindowAttributes(window, 0, *alpha, LWA_ALPHA);
}

}  // namespace batkit::desktop
