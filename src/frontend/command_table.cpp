#include "frontend/command_table.h"

#include <algorithm>

#include "frontend/commands.h"

namespace batkit {

namespace {

constexpr CommandEntry kCommands[] = {
#define BATKIT_COMMAND(name, handler, flags, files) {name, handler, flags},
#include "frontend/command_table.inc"
#undef BATKIT_COMMAND
};

// Each name greater than the one before it: sorted, and no name twice.
constexpr bool namesAscend() {
    for (size_t i = 1; i < std::size(kCommands); ++i)
        if (std::string_view(kCommands[i - 1].name) >= std::string_view(kCommands[i].name)) return false;
    return true;
}
static_assert(namesAscend(), "command_table.inc must be sorted by name, with each name once");

}  // namespace

const CommandEntry* findCommand(std::string_view name) {
    const CommandEntry* end = std::end(kCommands);
    const CommandEntry* at = std::lower_bound(std::begin(kCommands), end, name, [](const CommandEntry& e, std::string_view n) {
        return std::string_view(e.name) < n;
    });
    return at != end && name == at->name ? at : nullptr;
}

}  // namespace batkit
