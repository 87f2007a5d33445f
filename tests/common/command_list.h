// The program's command list as data for the tests: each name, its
// start-up flags, what its arguments name and its usage, in table order,
// read from the list the program's table is built from (no handler is
// linked).
#pragma once

#include <string_view>

#include "frontend/command_table.h"

namespace testdata {

struct ListedCommand {
    std::string_view name;
    batkit::CommandFlags flags;
    std::string_view files;  // what each argument names: r, w, m, s, d, t, p or - (command_table.inc)
    std::string_view arguments;
    std::string_view description;
};

inline constexpr ListedCommand kCommandList[] = {
#define BATKIT_COMMAND(name, handler, flags, files, arguments, description) \
    {name, batkit::flags, files, arguments, description},
#include "frontend/command_table.inc"
#undef BATKIT_COMMAND
};

}  // namespace testdata
