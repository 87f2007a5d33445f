#include "frontend/commands.h"

namespace batkit {

// /download: not built yet; prints nothing.
void cmdDownload(Invocation&) {}

}  // namespace batkit
