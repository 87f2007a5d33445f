// The one-line input dialog (window class "InputRequester"): a message, an
// input field with a default text and an OK button, run modally.
#pragma once

#include <optional>
#include <string>

namespace batkit::desktop {

// The texts as the command line passed them (UTF-16).
struct InputRequest {
    std::wstring title;
    std::wstring message;
    std::wstring defaultText;
    bool masked = false;  // the field shows mask characters (ES_PASSWORD)
};

// The text in the field when the user confirmed it (Enter or OK); nothing
// when the dialog was cancelled (Escape, the close button, Alt+F4) or could
// not be created.
std::optional<std::wstring> runInputRequester(const InputRequest& request);

}  // namespace batkit::desktop
