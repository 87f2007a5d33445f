// The one table of command names, their handlers and their start-up needs.
// Its entries are listed in command_table.inc.
#pragma once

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
};

const CommandEntry* findCommand(std::string_view name);  // exact match; nullptr when unknown

}  // namespace batkit
