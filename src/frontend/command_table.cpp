#include "frontend/command_table.h"

#include <algorithm>

#include "frontend/commands.h"

namespace batkit {

namespace {

constexpr CommandEntry kCommands[] = {
#define BATKIT_COMMAND(name, handler, flags, files, arguments, description) \
    {name, handler, flags, arguments, description, countArguments(arguments, true), countArguments(arguments, false)},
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

// Optional arguments come after the required ones, so the required count
// is the position from which arguments may be left out.
constexpr bool optionalLast() {
    for (const CommandEntry& e : kCommands) {
        const std::string_view a = e.arguments;
        bool optional = false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == ' ' || (i > 0 && a[i - 1] != ' ')) continue;
            if (a[i] == '[') optional = true;
            else if (optional) return false;
        }
    }
    return true;
}
static_assert(optionalLast(), "optional arguments must follow the required ones");

}  // namespace

std::span<const CommandEntry> allCommands() { return kCommands; }

std::string usageLine(const CommandEntry& entry) {
    std::string line = entry.name;
    if (*entry.arguments) line.append(" ").append(entry.arguments);
    return line;
}

const CommandEntry* findCommand(std::string_view name) {
    const CommandEntry* end = std::end(kCommands);
    const CommandEntry* at = std::lower_bound(std::begin(kCommands), end, name, [](const CommandEntry& e, std::string_view n) {
        return std::string_view(e.name) < n;
    });
    return at != end && name == at->name ? at : nullptr;
}

}  // namespace batkit
