#include "frontend/commands.h"

namespace batkit {

// /tempfile: not built yet; prints nothing.
void cmdTempFile(Invocation&) {}

// /findexecutable: not built yet; prints nothing.
void cmdFindExecutable(Invocation&) {}

// /gettickcount: not built yet; prints nothing.
void cmdGetTickCount(Invocation&) {}

// /sleep: not built yet; prints nothing.
void cmdSleep(Invocation&) {}

// /random: not built yet; prints nothing.
void cmdRandom(Invocation&) {}

// /makeguid: not built yet; prints nothing.
void cmdMakeGuid(Invocation&) {}

}  // namespace batkit
