// /download on Win32: the sockets, the output file and the pure exchange.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace batkit::system {

// Fetches url (following redirects) and stores the final body in a
// temporary file beside path, which replaces path only once the whole body
// arrived. The number of body bytes stored, nothing on every failure (path
// then keeps its bytes and no temporary file remains). The socket layer
// must have been started.
std::optional<uint64_t> downloadFile(const std::string& url, const std::u16string& path);

}  // namespace batkit::system
