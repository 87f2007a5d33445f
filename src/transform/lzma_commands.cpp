#include "frontend/commands.h"

namespace batkit {

// /lzma: not built yet; prints nothing.
void cmdLzma(Invocation&) {}

// /unlzma: not built yet; prints nothing.
void cmdUnlzma(Invocation&) {}

}  // namespace batkit
