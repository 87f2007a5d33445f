// The one-line input dialog (window class "InputRequester"): a message, an
// input field with a default text, an OK and a Cancel button, run modally.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace batkit::desktop {

// The texts as the command line passed them (UTF-16).
struct InputRequest {
    std::wstring title;
    std::wstring message;
    std::wstring defaultText;
    bool masked = false;  // the field shows mask characters (ES_PASSWORD)
    // Seconds until the dialog takes its default text as the answer; 0 for
    // none. The first key typed into the field stops the clock.
    uint32_t timeoutSeconds = 0;
};

struct InputAnswer {
    // The text in the field when the user confirmed it (Enter or OK), or the
    // default text when the time ran out; nothing when the dialog was
    // cancelled (Escape, Cancel, the close button, Alt+F4) or could not be
    // created.
    std::optional<std::wstring> text;
    bool timedOut = false;
};

InputAnswer runInputRequester(const InputRequest& request);

}  // namespace batkit::desktop
