#include "frontend/commands.h"

namespace batkit {

// /zip: not built yet; prints nothing.
void cmdZip(Invocation&) {}

}  // namespace batkit
