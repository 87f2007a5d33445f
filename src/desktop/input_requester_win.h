// The one-line input dialog (window class "InputRequester"): a message, an
// input field with a default text and an OK button, run modally.
#pragma once

#include <optional>
#include <string>

namespace batkit::desktop {

struct InputRequest {
    std::string title;
    std::string message;
    std::string defaultText;
    bool masked = false;  // the field shows mask characters (ES_PASSWORD)
};

// The text in the field when the user confirmed it (Enter or OK); nothing
// when the dialog was cancelled (Escape, the close button, Alt+F4) or could
// not be created.
std::optional<std::string> runInputRequester(const InputRequest& request);

}  // namespace batkit::desktop
