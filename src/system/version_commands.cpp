// /version: the program's own version, from the project version the build
// also writes into the version resource and the release package's name.
#include "batkit_version.h"
#include "frontend/commands.h"

namespace batkit {

// /version: prints the version as major.minor.patch, for example "1.2.0".
void cmdVersion(Invocation& inv) { inv.result = BATKIT_VERSION; }

}  // namespace batkit
