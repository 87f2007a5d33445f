// /zip: packing a file or a folder tree into a zip archive. The work is
// done by transform::zipInto (transform/zip_win.h); the handler only hands
// over the two arguments and the run's failure record. It prints nothing,
// successful or not; the new archive replaces the old one only when it is
// complete, so a failure leaves an existing archive as it was.
#include "frontend/commands.h"
#include "transform/zip_win.h"

namespace batkit {

// /zip source archive: packs source (arg1) into archive (arg2). A file is
// packed as one entry named by its file name, a folder as its whole tree
// (folder entries first, ending in "/", then files, names relative to the
// folder with "/" between levels), files of any size. Names are the real
// names in UTF-8, flagged as UTF-8 when they hold a byte above 0x7F; paths
// longer than MAX_PATH are walked too. Files in use are read as they are; a
// file that cannot be read is left out, and so is the archive itself; a file
// is never packed onto itself. The archive is created when missing; a
// zip archive gets the new entries behind its own; any other file keeps its
// bytes in front of the new archive; an empty, unreadable or read-only file
// is left alone. The new archive is built beside the old one and replaces it
// only when it is complete, so a failure (a full disk) leaves the old one
// unchanged. Prints nothing. A missing source still leaves an empty archive
// behind.
void cmdZip(Invocation& inv) { transform::zipInto(inv.wide1, inv.wide2, inv.failure); }

}  // namespace batkit
