// /zip: packing a file or a folder tree into a zip archive. The work is
// done by transform::zipInto (transform/zip_win.h); the handler only reads
// the mode and hands over the two paths and the run's failure record. It
// prints nothing, successful or not; the new archive replaces the old one
// only when it is complete, so a failure leaves an existing archive as it
// was.
#include "frontend/commands.h"
#include "text/ascii.h"
#include "transform/zip_win.h"

namespace batkit {

// /zip source archive [update]: packs source (arg1) into archive (arg2). A
// file is packed as one entry named by its file name, a folder as its
// whole tree (folder entries first, ending in "/", then files, names
// relative to the folder with "/" between levels), files of any size.
// Names are the real names in UTF-8, flagged as UTF-8 when they hold a
// byte above 0x7F; paths longer than MAX_PATH are walked too. Files in use
// are read as they are; a file that cannot be read is left out, and so is
// the archive itself; a file is never packed onto itself. The archive is
// created when missing; a zip archive gets the new entries behind its
// own; any other file keeps its bytes in front of the new archive; an
// empty, unreadable or read-only file is left alone. With update (any
// letter case), an entry whose name (letter case ignored, "\" as "/") is
// that of a file or folder of the source gives way to it in its place,
// its bytes copied as they are when the file has the entry's size, time
// and attributes; the rest of the source is added behind the entries, and
// of entries of one name the last stays. A damaged archive is not updated.
// The new archive is built beside the old one and replaces it only when it
// is complete, so a failure (a full disk) leaves the old one unchanged.
// Prints nothing. A missing source still leaves an empty archive behind,
// except that an update leaves an existing archive as it is. Any other
// mode is a usage failure that changes nothing.
void cmdZip(Invocation& inv) {
    const bool update = text::equalsNoCase(inv.arg3, "update");
    if (!inv.arg3.empty() && !update)
        return inv.fail(Outcome::Usage,
                        inQuotes(inv.arg3) + " is not update (leave it out to add behind the entries); nothing was written");
    transform::zipInto(inv.wide1, inv.wide2, update, inv.failure);
}

}  // namespace batkit
