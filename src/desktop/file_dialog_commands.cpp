#include "frontend/commands.h"

namespace batkit {

// /browseforfile: not built yet; prints nothing.
void cmdBrowseForFile(Invocation&) {}

// /savefiledialog: not built yet; prints nothing.
void cmdSaveFileDialog(Invocation&) {}

// /browseforfolder: not built yet; prints nothing.
void cmdBrowseForFolder(Invocation&) {}

}  // namespace batkit
