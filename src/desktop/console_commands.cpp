#include "frontend/commands.h"

namespace batkit {

// /input: not built yet; prints nothing.
void cmdInput(Invocation&) {}

// /maskedinput: not built yet; prints nothing.
void cmdMaskedInput(Invocation&) {}

}  // namespace batkit
