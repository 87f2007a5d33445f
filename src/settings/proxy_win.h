// The proxy route of one request, from the proxy environment variables
// and the user's system proxy setting (read through WinHTTP, as the
// system's own download functions read it, only when no variable is set).
#pragma once

#include <string>

#include "settings/proxy.h"

namespace batkit::settings {

ProxyRoute proxyRoute(bool secure, const std::string& host);

}  // namespace batkit::settings
