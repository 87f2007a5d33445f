// How a command failed: one of the outcome classes scripts can tell apart
// by the exit code (when they ask for exit codes), the words that say what
// failed, and the system's own code where the system gave the reason. A
// run records at most one failure, the first; the front end turns it into
// the exit code and the line on standard error only when BATKIT_ERRORS
// asks for them, so recording one never changes what a command does or
// prints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace batkit {

enum class Outcome : uint8_t {
    Done = 0,
    Usage = 1,      // unknown command, missing argument, an argument the command cannot use as given
    NotFound = 2,   // a file, folder, key, group, window, voice or host that does not exist
    Access = 3,     // cannot read or write: no access, in use, read-only, disk full, a device
    Network = 4,    // no connection, TLS refused, a status that is not success, a cut reply, a time-out
    BadData = 5,    // a damaged or unsupported archive or stream, a mismatch
    Cancelled = 6,  // the user cancelled or closed a dialog, or pressed Escape
    TimedOut = 7,   // a dialog was not answered within its time-out
};

struct Failure {
    Outcome outcome = Outcome::Done;
    std::string what;          // what failed: cannot open "C:\x.txt"
    uint32_t systemError = 0;  // the system's code for why; 0 when the words say it all

    explicit operator bool() const { return outcome != Outcome::Done; }
    // Keeps the first failure: later ones are what followed from it.
    void note(Outcome o, std::string words, uint32_t error = 0);
    // A failure whose class follows from the system's code.
    void noteSystem(std::string words, uint32_t error);
    // The same for a file or folder: cannot <verb> "<name>".
    void noteFile(const char* verb, std::string_view name, uint32_t error);
};

// The class of a system error code (Win32, Windows Sockets, security
// status, or one of the file layer's own refusals).
Outcome outcomeOfSystemError(uint32_t error);

// The text the program itself gives for a code the system has no text
// for (the file layer's refusals); nullptr for any other code.
const char* ownErrorText(uint32_t error);

// A text for a code the system may have no text for (the certificate,
// TLS and Windows Sockets codes Wine's message tables lack); nullptr for
// any other code.
const char* fallbackErrorText(uint32_t error);

// The text in double quotes, as the failure lines show names and values.
std::string inQuotes(std::string_view text);

}  // namespace batkit
