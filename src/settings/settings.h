// The program's settings from its environment: the list of every
// environment variable it reads and a pure parser for each. Only
// environment_win.cpp reads the environment; handlers and the front end
// ask it for a setting's parsed value.
//
// The rule for a value that cannot be used: the commands it affects fail
// with code 1 (usage) and badSettingReason's words before any work is done
// (no dialog shown, no key sent, no connection made), and never quietly
// take the default instead. An unset or empty variable means the default.
// BATKIT_ERRORS, which decides whether anything is reported, treats unknown
// values as the default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "settings/proxy.h"

namespace batkit::settings {

struct Variable {
    const char* name;
    const char* readBy;   // the commands (or the front end) that read it
    const char* meaning;  // what its value does, in the README's words
    // Why a value cannot be used, "" when it can (always for an empty one);
    // nullptr for a variable of which every value means something.
    std::string (*refusal)(std::string_view value);
};

inline constexpr const char kProgramW6432[] = "ProgramW6432";
inline constexpr const char kBatkitErrors[] = "BATKIT_ERRORS";
inline constexpr const char kBatkitTitleMatch[] = "BATKIT_TITLE_MATCH";
inline constexpr const char kBatkitDialogTimeout[] = "BATKIT_DIALOG_TIMEOUT";

// The longest a dialog waits for its answer, in seconds: one day.
inline constexpr uint32_t kMaxDialogTimeoutSeconds = 86400;

// Why a BATKIT_TITLE_MATCH value names none of the modes; "" when it
// names one (parseTitleMatch below).
std::string titleMatchRefusal(std::string_view value);

// Why a BATKIT_DIALOG_TIMEOUT value is no time-out; "" when it is one
// (parseDialogTimeout below).
std::string dialogTimeoutRefusal(std::string_view value);

// Every environment variable the program reads; the README's list of them
// is checked against this one.
inline constexpr Variable kVariables[] = {
    {kBatkitDialogTimeout,
     "/messagebox, /messageboxcheck, /inputbox, /maskedinputbox, /browseforfile, /savefiledialog, /browseforfolder",
     "seconds (1 to 86400) every dialog waits for an answer when its command is given no time-out of its own; "
     "unset, empty or 0 waits for ever. A message box then prints 32000, an input box its default text, a file or "
     "folder dialog nothing",
     dialogTimeoutRefusal},
    {kBatkitErrors, "every command",
     "how a failed run shows it: unset, empty or 0 exits 0 and prints nothing more; 1 sets the exit code of "
     "its kind; 2 also writes one line on standard error saying what failed and why; any other value is the "
     "default",
     nullptr},
    {kBatkitTitleMatch, "every command that finds a window by its title",
     "how a title finds its window: exact (the default) the whole title, start the title's beginning, contains "
     "any part of it; letter case ignored in each",
     titleMatchRefusal},
    {kProgramW6432, "/osversion",
     "set by 64-bit Windows; a value other than spaces adds \" 64 Bit\" to the version's name", nullptr},
    {"https_proxy", "/download",
     "the proxy for https URLs: [http://][user:password@]host[:port] (port 1080 when none)", proxyValueRefusal},
    {"HTTPS_PROXY", "/download", "the same, when https_proxy is not set", proxyValueRefusal},
    {"http_proxy", "/download", "the proxy for http URLs, in the same form", proxyValueRefusal},
    {"HTTP_PROXY", "/download", "the same, when http_proxy is not set", proxyValueRefusal},
    {"all_proxy", "/download", "the proxy for both, when the one for the URL's scheme is not set", proxyValueRefusal},
    {"ALL_PROXY", "/download", "the same, when all_proxy is not set", proxyValueRefusal},
    {"no_proxy", "/download",
     "hosts reached without the proxy: names (each with the names below it), addresses, or * for all, "
     "separated by commas; an entry of another form (*.corp, 10.0.0.0/8, host:8080) cannot be used",
     noProxyRefusal},
    {"NO_PROXY", "/download", "the same, when no_proxy is not set", noProxyRefusal},
};

// The one reason a value that cannot be used gives: the variable, the value
// (a password in it, between "user:" and "@", shown as ***) and why:
// `https_proxy="socks5://p:1080" cannot be used: only an http:// proxy can be used`.
std::string badSettingReason(std::string_view name, std::string_view value, std::string_view why);

// ProgramW6432: true when the variable is set to something other than
// spaces (a tab counts as content).
bool parseProgramW6432(std::optional<std::string_view> value);

// BATKIT_DIALOG_TIMEOUT: the seconds a dialog waits, 0 for no time-out
// (unset, empty, "0"). Spaces around the value are ignored; what is left
// must be decimal digits saying 0 to kMaxDialogTimeoutSeconds. Anything
// else cannot be used: nullopt.
std::optional<uint32_t> parseDialogTimeout(std::optional<std::string_view> value);

// BATKIT_ERRORS: how a failure shows. Spaces around the value are ignored;
// "1" and "2" choose those modes, and any other value (unset, empty, "0",
// a word) leaves the default, in which every run exits 0 and writes
// nothing to standard error.
enum class ErrorMode { Quiet = 0, ExitCode = 1, Reason = 2 };
ErrorMode parseErrorMode(std::optional<std::string_view> value);

// BATKIT_TITLE_MATCH: how a title given to a window command finds its
// window. Unset or empty is Exact; "exact", "start" and "contains" in any
// letter case, with blanks around them ignored, choose a mode; any other
// value is nullopt, a value the window commands refuse.
enum class TitleMatch { Exact, Start, Contains };
std::optional<TitleMatch> parseTitleMatch(std::optional<std::string_view> value);

}  // namespace batkit::settings
