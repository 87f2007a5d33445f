#include "desktop/window_win.h"

#include <vector>

#include "desktop/window_values.h"
#include "win32/wide_text.h"

namespace batkit::desktop {

namespace {

using settings::TitleMatch;

struct Search {
    std::wstring_view wanted;
    TitleMatch match;
    bool visibleOnly;
    // Passed over: the console window the run belongs to, whose title shows
    // the running command line (which holds the text looked for), and the
    // window that owns it, if any: in a terminal that hosts consoles as tabs
    // the console window is a hidden stand-in owned by the terminal's own
    // window, which shows the same title.
    HWND console;
    HWND consoleOwner;
    std::vector<wchar_t> title;
    HWND found = nullptr;
};

// The window's title as the system keeps it, read without a message to
// the window, so a window that does not answer cannot hold the search up.
std::wstring_view titleOf(HWND window, std::vector<wchar_t>& buffer) {
    for (;;) {
        const int n = InternalGetWindowText(window, buffer.data(), static_cast<int>(buffer.size()));
        if (n <= 0) return {};
        if (static_cast<size_t>(n) + 1 < buffer.size()) return {buffer.data(), static_cast<size_t>(n)};
        buffer.resize(buffer.size() * 2);
    }
}

bool sameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return a.size() == b.size() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                        static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

bool titleMatches(std::wstring_view title, std::wstring_view wanted, TitleMatch match) {
    if (wanted.size() > title.size()) return false;
    if (match == TitleMatch::Start) return sameIgnoringCase(title.substr(0, wanted.size()), wanted);
    for (size_t at = 0; at + wanted.size() <= title.size(); ++at)
        if (sameIgnoringCase(title.substr(at, wanted.size()), wanted)) return true;
    return false;
}

// Top-level windows come from the top of the stacking order down.
BOOL CALLBACK matchWindow(HWND window, LPARAM context) {
    auto& s = *reinterpret_cast<Search*>(context);
    if ((s.console && (window == s.console || window == s.consoleOwner)) ||
        (s.visibleOnly && !IsWindowVisible(window)))
        return TRUE;
    if (!titleMatches(titleOf(window, s.title), s.wanted, s.match)) return TRUE;
    s.found = window;
    return FALSE;
}

}  // namespace

HWND findTitledWindow(const std::u16string& title, TitleMatch match, bool visibleOnly) {
    const std::wstring wanted = win32::asWide(title);
    if (match == TitleMatch::Exact) {
        // The system's own comparison; FindWindowExW goes down the same
        // order, for the first visible one.
        if (!visibleOnly) return FindWindowW(nullptr, wanted.c_str());
        HWND w = nullptr;
        while ((w = FindWindowExW(nullptr, w, nullptr, wanted.c_str())) != nullptr)
            if (IsWindowVisible(w)) return w;
        return nullptr;
    }
    const HWND console = GetConsoleWindow();
    Search s{wanted, match, visibleOnly, console, console ? GetAncestor(console, GA_ROOTOWNER) : nullptr,
             std::vector<wchar_t>(512)};
    EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&s));
    return s.found;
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
