/*
 * Offers the foreground window as owner only when its process id matches the current process; no
 * foreground window gives null.
 */
#include "desktop/dialog_owner_win.h"

namespace batkit::desktop {

HWND dialogOwner() {
    HWND foreground = GetForegroundWindow();
    if (!foreground) return nullptr;
    DWORD pid = 0;
    GetWindowThreadProcessId(foreground, &pid);
    return pid == GetCurrentProcessId() ? foreground : nullptr;
}

}  // namespace batkit::desktop
