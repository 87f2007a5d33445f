#include "desktop/input_requester_win.h"

#include <windows.h>

#include "desktop/dialog_owner_win.h"
#include "win32/window.h"

namespace batkit::desktop {

namespace {

constexpr wchar_t kClassName[] = L"InputRequester";
constexpr int kFieldId = 10;
constexpr int kAcceptId = 1000;  // Enter, and the OK button's own id
constexpr int kCancelId = 1001;  // Escape, and the Cancel button's own id
constexpr UINT_PTR kClockId = 1;

struct DialogState {
    HWND field = nullptr;
    HWND owner = nullptr;
    win32::DisabledWindow disabledOwner;  // enabled again when the dialog closes
    bool destroyed = false;
    bool clockRunning = false;
    bool timedOut = false;
    std::optional<std::wstring> answer;
};

// The owner is enabled before the dialog goes, so that the activation
// passes back to it.
void closeDialog(HWND dialog, DialogState& s) {
    s.disabledOwner.reset();
    DestroyWindow(dialog);
}

// Someone is answering: the dialog waits for them from now on.
void stopClock(HWND dialog, DialogState& s) {
    if (!s.clockRunning) return;
    KillTimer(dialog, kClockId);
    s.clockRunning = false;
}

std::wstring fieldText(HWND field) {
    int length = GetWindowTextLengthW(field);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(field, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

LRESULT CALLBACK dialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* s = reinterpret_cast<DialogState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!s) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kAcceptId:
            s->answer = fieldText(s->field);
            closeDialog(hwnd, *s);
            break;
        case kCancelId:
            closeDialog(hwnd, *s);
            break;
        case kFieldId:
            // A change without a key (pasted with the mouse) is an answer begun too.
            if (HIWORD(wParam) == EN_CHANGE) stopClock(hwnd, *s);
            break;
        default:
            break;
        }
        return 0;
    case WM_TIMER:
        if (wParam != kClockId || !s->clockRunning) return 0;
        // Nobody answered: the default text, as if confirmed.
        stopClock(hwnd, *s);
        s->timedOut = true;
        s->answer = fieldText(s->field);
        closeDialog(hwnd, *s);
        return 0;
    case WM_CLOSE:
        closeDialog(hwnd, *s);
        return 0;
    case WM_DESTROY:
        // The class cannot be unregistered while this window still exists;
        // runInputRequester does it once the loop has seen the window go.
        s->destroyed = true;
        // The loop re-checks the flag only when GetMessageW returns, and that
        // happens only for a posted message: a WM_CLOSE sent by another
        // process, or a DestroyWindow from a message sent to the owner, is
        // handled inside GetMessageW, which then goes on waiting. A message
        // posted to this thread wakes it.
        PostMessageW(nullptr, WM_NULL, 0, 0);
        return 0;
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

HWND makeControl(const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int x, int y, int w, int h,
                 HWND parent, int id, HINSTANCE instance, HFONT font) {
    HWND control = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return control;
}

}  // namespace

InputAnswer runInputRequester(const InputRequest& request) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = dialogProc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    RegisterClassExW(&wc);  // a failure shows up as a window that cannot be created

    DialogState s;
    s.owner = dialogOwner();
    s.disabledOwner = win32::DisabledWindow(s.owner);

    int x = GetSystemMetrics(SM_CXSCREEN) / 2 - 150;
    int y = GetSystemMetrics(SM_CYSCREEN) / 2 - 65;
    win32::Window window(CreateWindowExW(0, kClassName, request.title.c_str(), WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
                                         x, y, 300, 130, s.owner, nullptr, instance, nullptr));
    if (window) {
        HWND dialog = window.get();
        SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&s));
        makeControl(L"STATIC", request.message.c_str(), SS_SIMPLE, 0, 10, 10, 280, 22, dialog, 0, instance, font);
        s.field = makeControl(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL | (request.masked ? ES_PASSWORD : 0),
                              WS_EX_CLIENTEDGE, 10, 32, 275, 21, dialog, kFieldId, instance, font);
        SetFocus(s.field);
        SendMessageW(s.field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(request.defaultText.c_str()));
        WPARAM end = static_cast<WPARAM>(GetWindowTextLengthW(s.field));
        SendMessageW(s.field, EM_SETSEL, end, static_cast<LPARAM>(end));
        // OK and Cancel side by side, their right edge in line with the field's.
        makeControl(L"BUTTON", L"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 115, 67, 80, 25, dialog, kAcceptId, instance,
                    font);
        makeControl(L"BUTTON", L"Cancel", WS_TABSTOP | BS_PUSHBUTTON, 0, 205, 67, 80, 25, dialog, kCancelId,
                    instance, font);

        ACCEL keys[2] = {{FVIRTKEY, VK_RETURN, kAcceptId}, {FVIRTKEY, VK_ESCAPE, kCancelId}};
        win32::AcceleratorTable table(CreateAcceleratorTableW(keys, 2));
        SetForegroundWindow(dialog);
        BringWindowToTop(dialog);
        if (request.timeoutSeconds != 0)
            s.clockRunning = SetTimer(dialog, kClockId, request.timeoutSeconds * 1000, nullptr) != 0;

        // No IsDialogMessage: Tab does not move between the field and the buttons.
        MSG msg;
        while (!s.destroyed && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            // The first key typed into the field, whatever it does there.
            if (msg.hwnd == s.field && (msg.message == WM_KEYDOWN || msg.message == WM_CHAR)) stopClock(dialog, s);
            if (!TranslateAcceleratorW(dialog, table.get(), &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        table.reset();
        if (s.destroyed) window.release();  // closeDialog destroyed it
        window.reset();                     // the loop ended on WM_QUIT
    }
    s.disabledOwner.reset();
    UnregisterClassW(kClassName, instance);
    return {std::move(s.answer), s.timedOut};
}

}  // namespace batkit::desktop
