// /download on Win32: the socket, the output file and the pure exchange.
#pragma once

#include <cstdint>
#include <string>

namespace batkit::http {

// Fetches url with one GET and stores the body in the file path; returns
// the number of body bytes stored, 0 on every failure. The socket layer must
// have been started.
int32_t downloadFile(const std::string& url, const std::string& path);

}  // namespace batkit::http
