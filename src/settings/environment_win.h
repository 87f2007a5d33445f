// Reads the program's settings from its environment: the one place that
// calls GetEnvironmentVariable. Each setting is read when a command asks
// for it, never at start-up, so a run pays only for what it uses.
#pragma once

#include <optional>
#include <string>

#include "settings/settings.h"

namespace batkit::settings {

// The variable's value converted to the ANSI code page without look-alikes
// (`?` for what the code page lacks); nullopt when it is not set.
std::optional<std::string> readVariable(const char* name);

// ProgramW6432 is set to something other than spaces.
bool programW6432Set();

// BATKIT_DIALOG_TIMEOUT, read by a dialog that has no time-out of its own.
struct DialogTimeoutSetting {
    std::optional<uint32_t> seconds;  // 0: no time-out; nullopt: a value that cannot be used
    std::string value;                // as set, for the line that says why
};
DialogTimeoutSetting dialogTimeout();

// BATKIT_ERRORS, read only when a run has failed.
ErrorMode errorMode();

}  // namespace batkit::settings
