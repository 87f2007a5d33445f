// /unzip: extraction of a zip archive into a folder. The work is done by
// transform::unzipInto (transform/zip/zip_win.h); the handler only hands over
// the two arguments and the run's failure record. It prints nothing, successful or not; an existing file
// is replaced only by an entry whose data came out whole and checked out,
// never by a partial file.
#include "frontend/commands.h"
#include "transform/zip/zip_win.h"

namespace batkit {

// /unzip archive folder: extracts every entry of archive (arg1) below
// folder (arg2; an empty or blank one extracts nothing), creating the
// folders on the way and restoring each file's modification time and
// attributes. A file takes its name only once its data came out whole with
// a matching CRC-32, so an existing file is replaced by good data or not at
// all; read-only files, the archive itself and paths leading out of the
// folder are left alone, and encrypted entries, unknown methods and unsafe
// names skipped. Prints nothing; an archive that cannot be opened, is no
// disk file or has entries sharing bytes changes nothing, a damaged
// directory is read up to the damage.
void cmdUnzip(Invocation& inv) { transform::unzipInto(inv.wide1, inv.wide2, inv.failure); }

}  // namespace batkit
