#include "frontend/commands.h"

namespace batkit {

// /closewindow: not built yet; prints nothing.
void cmdCloseWindow(Invocation&) {}

// /disablewindow: not built yet; prints nothing.
void cmdDisableWindow(Invocation&) {}

// /enablewindow: not built yet; prints nothing.
void cmdEnableWindow(Invocation&) {}

// /hidewindow: not built yet; prints nothing.
void cmdHideWindow(Invocation&) {}

// /showwindow: not built yet; prints nothing.
void cmdShowWindow(Invocation&) {}

// /minimizewindow: not built yet; prints nothing.
void cmdMinimizeWindow(Invocation&) {}

// /maximizewindow: not built yet; prints nothing.
void cmdMaximizeWindow(Invocation&) {}

// /movewindow: not built yet; prints nothing.
void cmdMoveWindow(Invocation&) {}

// /resizewindow: not built yet; prints nothing.
void cmdResizeWindow(Invocation&) {}

// /setforegroundwindow: not built yet; prints nothing.
void cmdSetForegroundWindow(Invocation&) {}

// /setwindowtitle: not built yet; prints nothing.
void cmdSetWindowTitle(Invocation&) {}

// /windowontop: not built yet; prints nothing.
void cmdWindowOnTop(Invocation&) {}

// /maketoolwindow: not built yet; prints nothing.
void cmdMakeToolWindow(Invocation&) {}

// /setwindowtransparency: not built yet; prints nothing.
void cmdSetWindowTransparency(Invocation&) {}

// /setconsoletransparency: not built yet; prints nothing.
void cmdSetConsoleTransparency(Invocation&) {}

// /hideself: not built yet; prints nothing.
void cmdHideSelf(Invocation&) {}

// /showself: not built yet; prints nothing.
void cmdShowSelf(Invocation&) {}

}  // namespace batkit
