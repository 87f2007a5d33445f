// One run of the tool: the command name and its five arguments as the
// tokeniser delivered them, and the result text the handler leaves behind.
#pragma once

#include <string>

namespace batkit {

struct Invocation {
    std::string command;  // parameter 0, trimmed of spaces and lower-cased
    std::string arg1, arg2, arg3, arg4, arg5;
    std::string result;   // written to standard output when not empty
};

using Handler = void (*)(Invocation&);

}  // namespace batkit
