#include "frontend/commands.h"

namespace batkit {

// /makeshortcut: not built yet; prints nothing.
void cmdMakeShortcut(Invocation&) {}

// /makeadmin: not built yet; prints nothing.
void cmdMakeAdmin(Invocation&) {}

}  // namespace batkit
