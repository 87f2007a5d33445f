// One run of the tool: the command name and its five arguments as the
// tokeniser delivered them, and the result text the handler leaves behind.
// Each argument comes in two forms: the single-byte text in the text code
// page (the console's, else the ANSI one; a character the code page lacks
// is "?"), which the string, path and number commands work on, and the UTF-16 text exactly as passed, which
// names files and goes to the system wherever it takes text. A handler
// that cannot do its work, or only part of it, records why in failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/failure.h"

namespace batkit {

struct Invocation {
    std::string command;  // parameter 0, trimmed of spaces and lower-cased
    std::string arg1, arg2, arg3, arg4, arg5;
    std::u16string wide1, wide2, wide3, wide4, wide5;  // the same arguments as passed
    size_t given = 0;     // argument tokens after the command (more than five when too many were given)
    unsigned lostText = 0;  // bit k-1: argument k held characters the code page lacks (now "?")
    uint32_t codePage = 0;  // the text code page when it is not the ANSI one (a console's), else 0
    std::string result;   // written to standard output when not empty
    Failure failure;      // the first failure the run met, if any

    // The first failure is kept (later ones follow from it). Out of line,
    // like the words the handlers build for it: failures are rare, and
    // every handler file would otherwise carry its own copy.
    void fail(Outcome outcome, std::string what, uint32_t systemError = 0);
    // A failure of the system's (GetLastError() or a socket's or TLS
    // layer's code), its class taken from the code.
    void failSystem(std::string what, uint32_t systemError);
    // The same for a file or folder: cannot <verb> "<name>".
    void failFile(const char* verb, const std::string& name, uint32_t systemError);
    // Memory (a buffer, a thread's) could not be had.
    void failNoMemory();

    // Argument k (1 to 5) in its single-byte form, for a command that works
    // on that text rather than handing the wide form to the system: an
    // argument whose characters the code page lacks is then a usage
    // failure (it is read with "?" in their place).
    const std::string& text(int k);
    // A result converted from the system's UTF-16 text: one that lost
    // characters to "?" is a failure to write it as the result.
    void resultLostText(bool lost);

    // "the ANSI code page" or "the console's code page 850", as failures
    // name the code page of the text.
    std::string codePageWords() const;
};

using Handler = void (*)(Invocation&);

}  // namespace batkit
