#include "frontend/commands.h"
#include "transform/zip_win.h"

namespace batkit {

// /unzip archive folder
//   Extracts every entry of archive (arg1) below folder (arg2; empty means
//   the root of the current drive), creating the folders on the way and
//   restoring each file's modification time and attributes. Existing files
//   are replaced, read-only ones are left as they are. Entries whose name
//   has a ".." component are skipped.
//   Prints nothing; an archive that cannot be opened changes nothing, a
//   damaged one is extracted up to the damage.
void cmdUnzip(Invocation& inv) { transform::unzipInto(inv.arg1, inv.arg2); }

}  // namespace batkit
