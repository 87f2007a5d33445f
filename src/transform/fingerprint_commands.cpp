#include "frontend/commands.h"

namespace batkit {

// /md5: not built yet; prints nothing.
void cmdMd5(Invocation&) {}

// /sha1: not built yet; prints nothing.
void cmdSha1(Invocation&) {}

// /crc32: not built yet; prints nothing.
void cmdCrc32(Invocation&) {}

}  // namespace batkit
