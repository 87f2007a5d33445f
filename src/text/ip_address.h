// The textual forms of IP addresses as URLs and proxy settings write them.
#pragma once

#include <string_view>

namespace batkit::text {

// An IPv6 address in text form, without brackets: eight groups of one to
// four hexadecimal digits separated by ":", one "::" standing for one or
// more groups of zeros, and a dotted IPv4 address (decimal 0 to 255, no
// leading zeros) allowed in place of the last two groups. Zone identifiers
// ("%eth0") are not taken.
bool isIpv6Address(std::string_view text);

}  // namespace batkit::text
