/*
 * Keeps the manifest as one compile-time constant and hands out a view of it, so the caller owns
 * nothing and the view holds for the whole run.
 */
#include "system/manifest.h"

namespace batkit::system {

namespace {

// The pieces join without a separator, so the space at the end of each literal is the one that
// parts the elements.
constexpr char kManifest[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?> "
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"> "
    "<dependency> "
    "<dependentAssembly> "
    "<assemblyIdentity type=\"win32\" name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\" "
    "processorArchitecture=\"*\" publicKeyToken=\"6595b64144ccf1df\" language=\"*\" /> "
    "</dependentAssembly> "
    "</dependency> "
    "<v3:trustInfo xmlns:v3=\"urn:schemas-microsoft-com:asm.v3\"> "
    "<v3:security> "
    "<v3:requestedPrivileges> "
    "<!-- level can be \"asInvoker\", \"highestAvailable\", or \"requireAdministrator\" --> "
    "<v3:requestedExecutionLevel level=\"highestAvailable\" /> "
    "</v3:requestedPrivileges> "
    "</v3:security> "
    "</v3:trustInfo> "
    "</assembly> ";

// The 1 is the terminating zero; an edit that changes the length stops the build here.
static_assert(sizeof kManifest - 1 == 668, "the manifest is 668 bytes");

}  // namespace

std::string_view elevationManifest() { return {kManifest, sizeof kManifest - 1}; }

}  // namespace batkit::system
