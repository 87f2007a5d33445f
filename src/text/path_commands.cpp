#include "frontend/commands.h"

namespace batkit {

// /addextension: not built yet; prints nothing.
void cmdAddExtension(Invocation&) {}

// /removeextension: not built yet; prints nothing.
void cmdRemoveExtension(Invocation&) {}

// /renameextension: not built yet; prints nothing.
void cmdRenameExtension(Invocation&) {}

// /getextension: not built yet; prints nothing.
void cmdGetExtension(Invocation&) {}

// /getfilename: not built yet; prints nothing.
void cmdGetFileName(Invocation&) {}

// /getpath: not built yet; prints nothing.
void cmdGetPath(Invocation&) {}

}  // namespace batkit
