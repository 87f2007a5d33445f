// The application manifest /makeadmin stores in a copied program: common
// controls version 6 and the execution level "highestAvailable". ASCII on
// one line, each element followed by one space, no byte-order mark and no
// terminating zero: 668 bytes.
#pragma once

#include <string_view>

namespace batkit::system {

std::string_view elevationManifest();

}  // namespace batkit::system
