// The program's command list as data for the tests: each name, its
// handler's name, its start-up flags, what its arguments name and its
// usage, in table order, read from the list the program's table is built
// from (no handler is linked).
#pragma once

#include <string_view>

#include "frontend/command_table.h"

namespace testdata {

struct ListedCommand {
    std::string_view name;
    std::string_view handler;
    batkit::CommandFlags flags;
    std::string_view files;  // what each argument names: r, w, m, s, d, t, p or - (command_table.inc)
    std::string_view arguments;
    std::string_view description;
};

inline constexpr ListedCommand kCommandList[] = {
#define BATKIT_COMMAND(name, handler, flags, files, arguments, description) \
    {name, #handler, batkit::flags, files, arguments, description},
#include "frontend/command_table.inc"
#undef BATKIT_COMMAND
};

// The command a second name stands for: an entry whose description is
// "As /name." and whose handler is that command's; the entry's own name
// for every other entry.
constexpr std::string_view commandOf(const ListedCommand& c) {
    const std::string_view d = c.description;
    if (d.size() > 5 && d.substr(0, 4) == "As /" && d.back() == '.' && d.find(' ', 3) == std::string_view::npos)
        for (const ListedCommand& other : kCommandList)
            if (other.name == d.substr(3, d.size() - 4) && other.handler == c.handler) return other.name;
    return c.name;
}

}  // namespace testdata
