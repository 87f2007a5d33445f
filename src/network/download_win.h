// /download on Win32: the sockets, the output file and the pure exchange.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "network/download.h"

namespace batkit::network {

// Fetches url, the URL as the command line passed it (its host name in
// IDNA form, other characters beyond ASCII percent-encoded as UTF-8),
// following redirects, and stores the final body in a
// temporary file beside path, which replaces path only once the whole body
// arrived, and, when expected is given, only when the body's SHA-256
// (computed as it arrives) equals it, under the caller's limits. The
// number of body bytes stored, nothing on every failure (path then keeps
// its bytes and no temporary file remains; failure says what went wrong).
// The socket layer must have been started.
std::optional<uint64_t> downloadFile(const std::u16string& url, const std::u16string& path,
                                     const std::optional<Sha256Digest>& expected, const NetworkLimits& limits,
                                     Failure& failure);

}  // namespace batkit::network
