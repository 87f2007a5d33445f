// Every command handler, declared from the one list of commands. Each one
// reads its arguments from the Invocation, does its work, sets result when
// the command yields a value and records a failure when it could not do
// its work.
#pragma once

#include "frontend/invocation.h"

namespace batkit {

#define BATKIT_COMMAND(name, handler, flags, files, arguments, description) void handler(Invocation& inv);
#include "frontend/command_table.inc"
#undef BATKIT_COMMAND

}  // namespace batkit
