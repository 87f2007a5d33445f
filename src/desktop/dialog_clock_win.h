// Time-outs of the dialogs: how long a dialog may wait for its answer, and
// the clock that ends the platform's own dialogs (message boxes, file and
// folder dialogs) when that time is up. The input dialog keeps its own
// clock (input_requester_win.cpp), since its first key stops it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/invocation.h"

namespace batkit::desktop {

// The seconds a dialog may wait for its answer, 0 for ever: the time-out
// argument when it is given (not empty), else BATKIT_DIALOG_TIMEOUT, which
// is read only then. nullopt, with a usage failure recorded, when the one
// that counts cannot be used: the dialog is then not shown.
std::optional<uint32_t> dialogWait(Invocation& inv, const std::string& argument);

// "no answer within 30 seconds": the words of a time-out's failure.
std::string noAnswerWithin(uint32_t seconds);

// A thread timer, set up just before the call that shows a dialog on this
// thread and fired by that dialog's own message loop: an answer the loop
// has taken before the time is up always wins, and no thread is started.
// When the time is up it ends every dialog window (class "#32770") of this
// thread, a box the dialog opened over itself too, and does so again every
// quarter of a second until the call returns (for a dialog not yet created
// when the time was up, or one that did not end at once). Destroying the
// clock stops it.
class DialogClock {
public:
    enum class Ending {
        MessageBox,  // ended with kTimedOutMessageBoxValue, its check boxes cleared first
        Close,       // closed as by its close button: a file or folder dialog's cancel
    };
    DialogClock(uint32_t seconds, Ending ending);  // 0 seconds: no clock
    ~DialogClock();
    DialogClock(const DialogClock&) = delete;
    DialogClock& operator=(const DialogClock&) = delete;

    // The time was up while a dialog was still open; records the time-out
    // as the run's failure then.
    bool ranOut(Invocation& inv) const;

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD);
    uint32_t seconds_;
    Ending ending_;
    UINT_PTR timer_ = 0;
    bool ranOut_ = false;
};

}  // namespace batkit::desktop
