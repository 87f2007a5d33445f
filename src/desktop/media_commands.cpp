#include "frontend/commands.h"

namespace batkit {

// /getclipboardtext: not built yet; prints nothing.
void cmdGetClipboardText(Invocation&) {}

// /setclipboardtext: not built yet; prints nothing.
void cmdSetClipboardText(Invocation&) {}

// /screenshot: not built yet; prints nothing.
void cmdScreenshot(Invocation&) {}

// /speak: not built yet; prints nothing.
void cmdSpeak(Invocation&) {}

// /play: not built yet; prints nothing.
void cmdPlay(Invocation&) {}

}  // namespace batkit
