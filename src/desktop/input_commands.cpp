// Injected keyboard and mouse input and the cursor position. The input goes
// to whatever window has the focus or lies under the cursor when the
// platform processes it; nothing is addressed, activated or waited for, and
// the results of the input calls are not examined.
#include <windows.h>

#include "desktop/key_events.h"
#include "frontend/arguments.h"
#include "frontend/commands.h"
#include "win32/wide_text.h"

namespace batkit {

// /sendkeys text: types the text character by character as key events
// (scan code 1, extra information 0), pressing left Shift around keys that
// need it. No escape syntax; a character with no key in the layout is
// skipped.
void cmdSendKeys(Invocation& inv) {
    // The characters the text means in its code page.
    for (wchar_t c : win32::toWide(inv.text(1))) {
        const auto code = static_cast<int16_t>(VkKeyScanW(c));
        if (code == -1 && c != L'\t')
            inv.fail(Outcome::Usage,
                     inQuotes(win32::toAnsi(std::wstring_view(&c, 1))) + " has no key in the keyboard layout; it was skipped");
        for (const desktop::KeyEvent& e : desktop::keyEventsForCharacter(code))
            keybd_event(e.vk, e.scan, e.flags, 0);
    }
}

// /mouseclick kind: clicks where the cursor stands. kind is "-lc", "-ldc",
// "-rc" or "-rdc" (exact); anything else is a left click. Each button event
// reads the cursor afresh and carries it in absolute units, without moving.
void cmdMouseClick(Invocation& inv) {
    if (!inv.arg1.empty() && inv.arg1 != "-lc" && inv.arg1 != "-ldc" && inv.arg1 != "-rc" && inv.arg1 != "-rdc")
        inv.fail(Outcome::Usage, inQuotes(inv.arg1) + " is no kind of click (-lc, -ldc, -rc, -rdc); clicked left");
    for (uint32_t button : desktop::mouseClickButtons(inv.arg1)) {
        POINT p{};
        GetCursorPos(&p);
        const ULONG_PTR extra = static_cast<ULONG_PTR>(GetMessageExtraInfo());
        const int32_t dy = desktop::normalizedCoordinate(p.y, GetSystemMetrics(SM_CYSCREEN));
        const int32_t dx = desktop::normalizedCoordinate(p.x, GetSystemMetrics(SM_CXSCREEN));
        mouse_event(button | desktop::kMouseAbsolute, static_cast<DWORD>(dx), static_cast<DWORD>(dy), 0, extra);
    }
}

// /setcursor x y: moves the cursor (the platform clips it to the desktop);
// missing coordinates count as 0.
void cmdSetCursor(Invocation& inv) {
    const int32_t x = readNumber32(inv, inv.arg1);
    const int32_t y = readNumber32(inv, inv.arg2);
    if (!SetCursorPos(x, y)) inv.failSystem("cannot move the cursor", GetLastError());
}

namespace {

// The cursor position; (0, 0) when the platform cannot say.
POINT cursorPosition(Invocation& inv) {
    POINT p{};
    if (!GetCursorPos(&p)) {
        inv.failSystem("cannot read the cursor position", GetLastError());
        p = POINT{};
    }
    return p;
}

}  // namespace

// /getcursorposx: prints the cursor's x coordinate in decimal ("0" when it
// cannot be read; negative left of the primary monitor).
void cmdGetCursorPosX(Invocation& inv) { inv.result = formatDecimal(cursorPosition(inv).x); }

// /getcursorposy: prints the cursor's y coordinate in decimal.
void cmdGetCursorPosY(Invocation& inv) { inv.result = formatDecimal(cursorPosition(inv).y); }

}  // namespace batkit
