#include "frontend/commands.h"

namespace batkit {

// /getsystemlanguage: not built yet; prints nothing.
void cmdGetSystemLanguage(Invocation&) {}

// /getuserlanguage: not built yet; prints nothing.
void cmdGetUserLanguage(Invocation&) {}

}  // namespace batkit
