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

// The same value as a failure line shows it: in the text code page, the
// one the line is written in (empty when it is not set).
std::string shownVariable(const char* name);

// ProgramW6432 is set to something other than spaces.
bool programW6432Set();

// BATKIT_DIALOG_TIMEOUT in seconds (0: none), read by a dialog that has no
// time-out of its own; nullopt for a value it cannot use, which is then
// left in badValue for the reason line (as shownVariable gives it).
std::optional<uint32_t> dialogTimeout(std::string& badValue);

// BATKIT_ERRORS, read only when a run has failed.
ErrorMode errorMode();

// BATKIT_TITLE_MATCH; nullopt for a value the window commands refuse,
// which is then left in badValue for the reason line (as shownVariable
// gives it).
std::optional<TitleMatch> titleMatch(std::string& badValue);

}  // namespace batkit::settings
