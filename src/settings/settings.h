// The program's settings from its environment: the list of every
// environment variable it reads and a pure parser for each. Only
// environment_win.cpp reads the environment; handlers and the front end
// ask it for a setting's parsed value.
#pragma once

#include <optional>
#include <string_view>

namespace batkit::settings {

struct Variable {
    const char* name;
    const char* readBy;   // the commands (or the front end) that read it
    const char* meaning;  // what its value does, in the README's words
};

inline constexpr const char kProgramW6432[] = "ProgramW6432";

// Every environment variable the program reads; the README's list of them
// is checked against this one.
inline constexpr Variable kVariables[] = {
    {kProgramW6432, "/osversion",
     "set by 64-bit Windows; a value other than spaces adds \" 64 Bit\" to the version's name"},
};

// ProgramW6432: true when the variable is set to something other than
// spaces (a tab counts as content).
bool parseProgramW6432(std::optional<std::string_view> value);

}  // namespace batkit::settings
