// desktop_holder: keeps the Wine session's desktop process alive for as
// long as a test session runs.
//
//   desktop_holder.exe
//
// Wine starts the desktop process (explorer.exe /desktop) for the first
// program that touches the desktop and ends it a moment after the last
// such program has gone. Started that way it inherits the standard handles
// of whichever test happened to be first, so a test runner that waits for
// the end of a test's output pipe waits until the desktop goes, and the
// desktop comes and goes between suites. This program attaches to the
// desktop with a message-only window (nothing shown, no focus taken) and
// waits until it is ended, so the desktop is started once, by this
// program, whose standard handles the session script points at /dev/null.
#include <windows.h>

int main() {
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!window) return 1;
    Sleep(INFINITE);
    return 0;
}
