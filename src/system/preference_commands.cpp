#include "frontend/commands.h"

namespace batkit {

// /readpreferencevalue: not built yet; prints nothing.
void cmdReadPreferenceValue(Invocation&) {}

// /writepreferencevalue: not built yet; prints nothing.
void cmdWritePreferenceValue(Invocation&) {}

}  // namespace batkit
