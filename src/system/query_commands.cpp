#include "frontend/commands.h"

namespace batkit {

// /getcomputername: not built yet; prints nothing.
void cmdGetComputerName(Invocation&) {}

// /getusername: not built yet; prints nothing.
void cmdGetUserName(Invocation&) {}

// /getcpuname: not built yet; prints nothing.
void cmdGetCpuName(Invocation&) {}

// /osversion: not built yet; prints nothing.
void cmdOsVersion(Invocation&) {}

// /is64bit: not built yet; prints nothing.
void cmdIs64Bit(Invocation&) {}

// /getdesktopwidth: not built yet; prints nothing.
void cmdGetDesktopWidth(Invocation&) {}

// /getdesktopheight: not built yet; prints nothing.
void cmdGetDesktopHeight(Invocation&) {}

}  // namespace batkit
