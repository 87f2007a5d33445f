#include "frontend/commands.h"

namespace batkit {

// /unzip: not built yet; prints nothing.
void cmdUnzip(Invocation&) {}

}  // namespace batkit
