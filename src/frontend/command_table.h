// The one table of command names, their handlers, their start-up needs
// and their usage. Its entries are listed in command_table.inc.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "frontend/invocation.h"

namespace batkit {

enum CommandFlags : unsigned {
    kPlain = 0,
    kDesktop = 1u << 0,  // initialise common controls and COM before the handler
};

struct CommandEntry {
    const char* name;
    Handler handler;
    CommandFlags flags;
    const char* arguments;    // the usage after the name: "text count", "file key [group]"
    const char* description;  // one sentence
    unsigned required;        // arguments that must be given
    unsigned accepted;        // arguments it takes at most
};

// Counts the words of a usage: all of them, or the required ones (those
// not in brackets).
constexpr unsigned countArguments(std::string_view arguments, bool requiredOnly) {
    unsigned n = 0;
    for (size_t i = 0; i < arguments.size(); ++i)
        if (arguments[i] != ' ' && (i == 0 || arguments[i - 1] == ' ') && !(requiredOnly && arguments[i] == '['))
            ++n;
    return n;
}

const CommandEntry* findCommand(std::string_view name);  // exact match; nullptr when unknown
std::string usageLine(const CommandEntry& entry);         // "/left text count"
std::span<const CommandEntry> allCommands();             // sorted by name

}  // namespace batkit
