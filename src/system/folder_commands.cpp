#include "frontend/commands.h"

namespace batkit {

// /getspecialfolder: not built yet; prints nothing.
void cmdGetSpecialFolder(Invocation&) {}

}  // namespace batkit
