// confirm_dialogs: answers the dialogs another program shows as a user who
// presses Enter would, for the tests that run batkit.exe from a batch
// file, where no test program can drive its windows.
//
//   confirm_dialogs.exe TITLE COUNT
//
// Waits for a visible top-level window titled TITLE (at most 30 s for
// each), clicks its default button and waits for the window to go; COUNT
// times. Exits with 0 when every one was answered, 1 otherwise.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

struct Search {
    const wchar_t* title;
    HWND found = nullptr;
};

BOOL CALLBACK matchTitle(HWND window, LPARAM context) {
    auto* search = reinterpret_cast<Search*>(context);
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (IsWindowVisible(window) && std::wstring(text) == search->title) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK clickDefault(HWND child, LPARAM context) {
    wchar_t cls[32] = {};
    GetClassNameW(child, cls, 32);
    if (_wcsicmp(cls, L"Button") == 0 && (GetWindowLongW(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON) {
        PostMessageW(child, BM_CLICK, 0, 0);
        *reinterpret_cast<bool*>(context) = true;
        return FALSE;
    }
    return TRUE;
}

HWND waitForTitle(const wchar_t* title) {
    for (int i = 0; i < 600; ++i) {
        Search search{title};
        EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        Sleep(50);
    }
    return nullptr;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 3) return 2;
    const int count = _wtoi(argv[2]);
    for (int k = 0; k < count; ++k) {
        const HWND dialog = waitForTitle(argv[1]);
        if (!dialog) return 1;
        Sleep(200);  // the dialog takes its first messages before it is answered
        bool clicked = false;
        EnumChildWindows(dialog, clickDefault, reinterpret_cast<LPARAM>(&clicked));
        if (!clicked) return 1;
        for (int i = 0; i < 200 && IsWindow(dialog); ++i) Sleep(50);
    }
    return 0;
}
