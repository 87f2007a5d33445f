#include "desktop/dialog_clock_win.h"

#include <vector>

#include "desktop/dialog_text.h"
#include "frontend/failure.h"
#include "settings/environment_win.h"

namespace batkit::desktop {

namespace {

constexpr UINT kAgainMs = 250;

// A thread timer's procedure gets no context of its own: the one clock
// running on this thread.
thread_local DialogClock* runningClock = nullptr;

bool isClass(HWND hwnd, const wchar_t* name) {
    wchar_t cls[16] = {};
    return GetClassNameW(hwnd, cls, 16) > 0 && lstrcmpiW(cls, name) == 0;
}

BOOL CALLBACK collectDialog(HWND hwnd, LPARAM all) {
    if (isClass(hwnd, L"#32770")) reinterpret_cast<std::vector<HWND>*>(all)->push_back(hwnd);
    return TRUE;
}

// A box with a "don't show again" check box remembers the choice only when
// the box is ticked as it ends.
BOOL CALLBACK clearCheckBox(HWND child, LPARAM) {
    const LONG type = GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
    if (isClass(child, L"Button") && (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX))
        SendMessageW(child, BM_SETCHECK, BST_UNCHECKED, 0);
    return TRUE;
}

}  // namespace

std::optional<uint32_t> dialogWait(Invocation& inv, const std::string& argument) {
    if (!argument.empty()) {
        const std::optional<uint32_t> seconds = timeoutArgument(argument);
        if (!seconds)
            inv.fail(Outcome::Usage, inQuotes(argument) + " is no time-out (a whole number of seconds from 0 to " +
                                         std::to_string(settings::kMaxDialogTimeoutSeconds) + ")");
        return seconds;
    }
    std::string value;
    const std::optional<uint32_t> seconds = settings::dialogTimeout(value);
    if (!seconds)
        inv.fail(Outcome::Usage, settings::badSettingReason(settings::kBatkitDialogTimeout, value,
                                                            settings::dialogTimeoutRefusal(value)));
    return seconds;
}

std::string noAnswerWithin(uint32_t seconds) {
    return "no answer within " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

DialogClock::DialogClock(uint32_t seconds, Ending ending) : seconds_(seconds), ending_(ending) {
    if (seconds == 0) return;
    timer_ = SetTimer(nullptr, 0, seconds * 1000, tick);
    if (timer_) runningClock = this;
}

DialogClock::~DialogClock() {
    if (!timer_) return;
    KillTimer(nullptr, timer_);
    runningClock = nullptr;
}

bool DialogClock::ranOut(Invocation& inv) const {
    if (ranOut_) inv.fail(Outcome::TimedOut, noAnswerWithin(seconds_));
    return ranOut_;
}

void CALLBACK DialogClock::tick(HWND, UINT, UINT_PTR id, DWORD) {
    DialogClock* clock = runningClock;
    if (!clock || id != clock->timer_) return;
    std::vector<HWND> dialogs;
    EnumThreadWindows(GetCurrentThreadId(), collectDialog, reinterpret_cast<LPARAM>(&dialogs));
    for (HWND dialog : dialogs) {
        if (clock->ending_ == Ending::MessageBox) {
            EnumChildWindows(dialog, clearCheckBox, 0);
            EndDialog(dialog, kTimedOutMessageBoxValue);
        } else {
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
    }
    if (!dialogs.empty()) clock->ranOut_ = true;
    // From now on again and again, at short intervals.
    KillTimer(nullptr, clock->timer_);
    clock->timer_ = SetTimer(nullptr, 0, kAgainMs, tick);
    if (!clock->timer_) runningClock = nullptr;
}

}  // namespace batkit::desktop
