#include "frontend/commands.h"

namespace batkit {

// /aesencode: not built yet; prints nothing.
void cmdAesEncode(Invocation&) {}

// /aesdecode: not built yet; prints nothing.
void cmdAesDecode(Invocation&) {}

// /rc4: not built yet; prints nothing.
void cmdRc4(Invocation&) {}

}  // namespace batkit
