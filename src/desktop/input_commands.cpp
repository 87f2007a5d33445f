#include "frontend/commands.h"

namespace batkit {

// /sendkeys: not built yet; prints nothing.
void cmdSendKeys(Invocation&) {}

// /mouseclick: not built yet; prints nothing.
void cmdMouseClick(Invocation&) {}

// /setcursor: not built yet; prints nothing.
void cmdSetCursor(Invocation&) {}

// /getcursorposx: not built yet; prints nothing.
void cmdGetCursorPosX(Invocation&) {}

// /getcursorposy: not built yet; prints nothing.
void cmdGetCursorPosY(Invocation&) {}

}  // namespace batkit
