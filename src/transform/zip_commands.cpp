#include "frontend/commands.h"
#include "transform/zip_win.h"

namespace batkit {

// /zip source archive
//   source (arg1): a file, packed as one entry named by its file name, or a
//     folder, packed as its whole tree (folder entries first, then files,
//     names relative to the folder with "\" between levels). Names are the
//     real names in UTF-8, flagged as UTF-8 when they hold a byte above
//     0x7F; paths longer than MAX_PATH are walked too. Files in use are read
//     as they are; a file that cannot be read is left out, and so is the
//     archive itself.
//   archive (arg2): created when missing; a zip archive gets the new entries
//     behind its own; any other file keeps its bytes in front of the new
//     archive; an empty, unreadable or read-only file is left alone. The
//     new archive is built beside the old one and replaces it only when it
//     is complete, so a failure (a full disk) leaves the old one unchanged.
//   Prints nothing. A missing source still leaves an empty archive behind.
void cmdZip(Invocation& inv) { transform::zipInto(inv.arg1, inv.arg2); }

}  // namespace batkit
