#include "frontend/commands.h"

namespace batkit {

// /messagebox: not built yet; prints nothing.
void cmdMessageBox(Invocation&) {}

// /messageboxcheck: not built yet; prints nothing.
void cmdMessageBoxCheck(Invocation&) {}

// /inputbox: not built yet; prints nothing.
void cmdInputBox(Invocation&) {}

// /maskedinputbox: not built yet; prints nothing.
void cmdMaskedInputBox(Invocation&) {}

}  // namespace batkit
