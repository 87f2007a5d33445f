// The proxy route of one request, from the proxy environment variables
// and the user's system proxy setting (read through WinHTTP, as the
// system's own download functions read it, only when no variable is set).
#pragma once

#include <optional>
#include <string>

#include "settings/proxy.h"

namespace batkit::settings {

ProxyRoute proxyRoute(bool secure, const std::string& host);

// The reason a download cannot start with the proxy variables as they are
// (badSettingReason's words for the first one that cannot be used);
// nothing when each can be used.
std::optional<std::string> refusedProxyReason();

}  // namespace batkit::settings
