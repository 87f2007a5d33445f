// The program's command list as data for the tests: each name and its
// start-up flags, in table order, read from the list the program's table is
// built from (no handler is linked).
#pragma once

#include <string_view>

#include "frontend/command_table.h"

namespace testdata {

struct ListedCommand {
    std::string_view name;
    batkit::CommandFlags flags;
};

inline constexpr ListedCommand kCommandList[] = {
#define BATKIT_COMMAND(name, handler, flags) {name, batkit::flags},
#include "frontend/command_table.inc"
#undef BATKIT_COMMAND
};

}  // namespace testdata
