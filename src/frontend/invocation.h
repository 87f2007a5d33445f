// One run of the tool: the command name and its five arguments as the
// tokeniser delivered them, and the result text the handler leaves behind.
// Each argument comes in two forms: the single-byte text in the ANSI code
// page (a character the code page lacks is "?"), which the string, path and
// number commands work on, and the UTF-16 text exactly as passed, which
// names files and goes to the system wherever it takes text.
#pragma once

#include <string>

namespace batkit {

struct Invocation {
    std::string command;  // parameter 0, trimmed of spaces and lower-cased
    std::string arg1, arg2, arg3, arg4, arg5;
    std::u16string wide1, wide2, wide3, wide4, wide5;  // the same arguments as passed
    std::string result;   // written to standard output when not empty
};

using Handler = void (*)(Invocation&);

}  // namespace batkit
