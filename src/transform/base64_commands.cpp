#include "frontend/commands.h"

namespace batkit {

// /base64encode: not built yet; prints nothing.
void cmdBase64Encode(Invocation&) {}

// /base64decode: not built yet; prints nothing.
void cmdBase64Decode(Invocation&) {}

}  // namespace batkit
