#include "frontend/commands.h"
#include "transform/zip_win.h"

namespace batkit {

// /zip source archive
//   source (arg1): a file, packed as one entry named by its file name, or a
//     folder, packed as its whole tree (folder entries first, then files,
//     names relative to the folder with "\" between levels).
//   archive (arg2): created when missing; a zip archive gets the new entries
//     behind its own; any other file keeps its bytes in front of the new
//     archive; an empty file is left alone.
//   Prints nothing. A missing source still leaves an empty archive behind.
void cmdZip(Invocation& inv) { transform::zipInto(inv.arg1, inv.arg2); }

}  // namespace batkit
