// The message boxes and the one-line input dialogs. Each shows one modal
// dialog and returns when the user has closed it, whichever way, or when
// its time-out ran out: the message boxes print the code of the button
// pressed, the input dialogs the text confirmed. /messagebox and the input
// dialogs are owned by the foreground window when it belongs to this
// process (dialogOwner), else they stand alone; /messageboxcheck never has
// an owner. The time-out is the last argument in seconds, or else
// BATKIT_DIALOG_TIMEOUT; a message box that runs out prints 32000, an input
// dialog its default text. A time-out that cannot be used shows no dialog.
// A message box that cannot be shown prints "0"; an input dialog that is
// cancelled or cannot be created prints nothing.
#include <windows.h>
#include <shlwapi.h>

#include "desktop/dialog_clock_win.h"
#include "desktop/dialog_owner_win.h"
#include "desktop/dialog_text.h"
#include "desktop/input_requester_win.h"
#include "frontend/arguments.h"
#include "frontend/commands.h"
#include "frontend/result_text_win.h"
#include "win32/wide_text.h"

namespace batkit {

using namespace desktop;

namespace {

// A box of these types is shown by the system outside this thread (a
// service's box on the user's desktop, or one on the default desktop only),
// where the dialog clock cannot end it: given a time-out, it could still
// wait for ever.
constexpr UINT kBoxElsewhere = MB_SERVICE_NOTIFICATION | MB_SERVICE_NOTIFICATION_NT3X | MB_DEFAULT_DESKTOP_ONLY;
static_assert(kBoxElsewhere == 0x260000);

}  // namespace

// /messagebox title text [type] [seconds]: shows the platform's message box
// with the type flags passed unchanged (an empty or non-numeric type gives
// one OK button). Prints the code of the button pressed; 32000 when the
// time ran out; "0" when the box cannot be shown, and for a type shown
// outside this thread when a time-out is in force.
void cmdMessageBox(Invocation& inv) {
    const std::optional<uint32_t> seconds = dialogWait(inv, inv.arg4);
    if (!seconds) {
        inv.result = "0";
        return;
    }
    const UINT type = static_cast<UINT>(readNumber32(inv, inv.arg3, true));
    if (*seconds != 0 && (type & kBoxElsewhere) != 0) {
        inv.fail(Outcome::Usage, "type " + inQuotes(inv.arg3) +
                                     " shows the box outside this program, where no time-out can end it; no box "
                                     "was shown");
        inv.result = "0";
        return;
    }
    const DialogClock clock(*seconds, DialogClock::Ending::MessageBox);
    int code = MessageBoxW(dialogOwner(), win32::asWide(inv.wide2).c_str(), win32::asWide(inv.wide1).c_str(), type);
    if (clock.ranOut(inv)) code = kTimedOutMessageBoxValue;
    else if (code == 0) inv.failSystem("the message box could not be shown", GetLastError());
    inv.result = formatDecimal(code);
}

// /messageboxcheck title text type valuename [seconds]: a message box with
// a "don't show again" check box (shlwapi's SHMessageBoxCheckW, with the
// texts and the value name as passed). The type must be exactly one of 0,
// 1, 4, 16, 32, 48, 64; anything else gives 0. Prints the button code, or
// 100 at once when the user earlier ticked the box for this value name;
// 32000 when the time ran out, which remembers nothing even when the box
// was ticked; "0" when the function is not available (the call then
// returns 0).
void cmdMessageBoxCheck(Invocation& inv) {
    const std::optional<uint32_t> seconds = dialogWait(inv, inv.arg5);
    if (!seconds) {
        inv.result = "0";
        return;
    }
    const int64_t requested = readNumber(inv, inv.arg3);
    if (messageBoxCheckType(requested) != requested)
        inv.fail(Outcome::Usage, inQuotes(inv.arg3) + " is not one of 0, 1, 4, 16, 32, 48, 64 (a plain OK box was shown)");
    const DialogClock clock(*seconds, DialogClock::Ending::MessageBox);
    int code = SHMessageBoxCheckW(nullptr, win32::asWide(inv.wide2).c_str(), win32::asWide(inv.wide1).c_str(),
                                  static_cast<UINT>(messageBoxCheckType(requested)), kSuppressedMessageBoxValue,
                                  win32::asWide(inv.wide4).c_str());
    if (clock.ranOut(inv)) code = kTimedOutMessageBoxValue;
    else if (code <= 0) inv.fail(Outcome::Access, "the system offers no such box");
    inv.result = formatDecimal(code);
}

namespace {

// The dialog with the texts as passed; the answer in the text code page
// without look-alikes ("?" for what it lacks).
// A cancelled dialog is a failure of its own kind, so a script can tell
// it from an empty answer; so is one whose time ran out, from an answer.
std::string askForInput(Invocation& inv, bool masked) {
    const std::optional<uint32_t> seconds = dialogWait(inv, inv.arg4);
    if (!seconds) return {};
    const InputAnswer answer = runInputRequester(
        {win32::asWide(inv.wide1), win32::asWide(inv.wide2), win32::asWide(inv.wide3), masked, *seconds});
    if (answer.timedOut) inv.fail(Outcome::TimedOut, noAnswerWithin(*seconds) + " (the default text was taken)");
    if (!answer.text) inv.fail(Outcome::Cancelled, "the dialog was cancelled or closed");
    return answer.text ? resultText(inv, *answer.text) : std::string();
}

}  // namespace

// /inputbox title message [default] [seconds]: the InputRequester dialog,
// its field starting with the default text. Prints the text confirmed with
// Enter or OK, or the default text when the time ran out before a key was
// typed into the field; nothing when cancelled (Escape, Cancel, close
// button, Alt+F4), when the field was empty, or when the dialog cannot be
// created.
void cmdInputBox(Invocation& inv) {
    inv.result = askForInput(inv, false);
}

// /maskedinputbox title message [default] [seconds]: as /inputbox, with the
// field showing mask characters. Prints the clear text; nothing as for
// /inputbox.
void cmdMaskedInputBox(Invocation& inv) {
    inv.result = askForInput(inv, true);
}

}  // namespace batkit
