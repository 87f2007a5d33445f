// Injected keyboard and mouse input and the cursor position. The input goes
// to whatever window has the focus or lies under the cursor when the
// platform processes it; nothing is addressed, activated or waited for.
// /sendkeys and the mouse commands do not examine the results of the input
// calls; /presskeys does, and releases what it left pressed.
#include <windows.h>

#include <span>
#include <vector>

#include "desktop/key_events.h"
#include "desktop/key_list.h"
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

namespace {

static_assert(desktop::kKeyExtended == KEYEVENTF_EXTENDEDKEY && desktop::kKeyUp == KEYEVENTF_KEYUP &&
              desktop::kKeyUnicode == KEYEVENTF_UNICODE);

// Injects the inputs in one call, which keeps other input from coming in
// between; the number the system took.
UINT sendKeyInputs(std::span<const desktop::KeyInput> inputs) {
    std::vector<INPUT> events(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        KEYBDINPUT& k = events[i].ki;
        events[i].type = INPUT_KEYBOARD;
        k.dwFlags = inputs[i].flags;
        if (inputs[i].flags & desktop::kKeyUnicode) {
            k.wScan = inputs[i].code;
        } else {
            k.wVk = inputs[i].code;
            k.wScan = static_cast<WORD>(MapVirtualKeyW(inputs[i].code, MAPVK_VK_TO_VSC));
        }
    }
    return SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT));
}

}  // namespace

// /presskeys keys: types a key list (+ Shift, ^ Ctrl, % Alt over the next
// key or group, ( ) groups, ~ Enter, {NAME}, {key n}, {c} for a character
// that is part of the language) into the window that has the keyboard
// focus. A character is typed with its key in the current layout when it
// has one needing at most Shift, else as the character itself from the
// UTF-16 argument. The whole list is read first: a malformed one types
// nothing and says at which character it went wrong. Every key pressed is
// released, also when the system takes only part of the list.
void cmdPressKeys(Invocation& inv) {
    const desktop::KeyPlan plan =
        desktop::planKeyList(inv.wide1, [](char16_t c) { return static_cast<int16_t>(VkKeyScanW(c)); });
    if (plan.error) return inv.fail(Outcome::Usage, plan.error->reason + "; nothing was typed");
    if (plan.inputs.empty()) return;
    const UINT taken = sendKeyInputs(plan.inputs);
    if (taken >= plan.inputs.size()) return;
    const DWORD error = GetLastError();
    const std::vector<desktop::KeyInput> releases =
        desktop::releasesAfter(std::span<const desktop::KeyInput>(plan.inputs).first(taken));
    if (!releases.empty()) sendKeyInputs(releases);
    inv.fail(Outcome::Access,
             "the system took " + formatDecimal(taken) + " of " + formatDecimal(int64_t(plan.inputs.size())) +
                 " key inputs; the keys left pressed were released",
             error);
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
