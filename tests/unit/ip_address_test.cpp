// The text forms of IP addresses that URLs and proxy settings take.
#include "text/ip_address.h"

#include <gtest/gtest.h>

using namespace batkit;

TEST(IpAddress, Ipv6TextForms) {
    for (const char* good : {"::", "::1", "1::", "1:2:3:4:5:6:7:8", "2001:DB8::a:1", "1::8", "1:2:3:4:5:6:7::",
                             "::ffff:127.0.0.1", "1:2:3:4:5:6:1.2.3.4", "fe80::1:0:0:0", "ABCD:ef01::"})
        EXPECT_TRUE(text::isIpv6Address(good)) << good;
    for (const char* bad : {"", ":", ":::", ":::::1", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7", "1::2::3", "12345::",
                            ":1::", "1::2:", "g::", "::1.2.3", "::1.2.3.256", "::01.2.3.4", "1.2.3.4",
                            "1:2:3:4:5:6:7:1.2.3.4", "::1.2.3.4:5", "fe80::1%eth0", "[::1]", " ::1"})
        EXPECT_FALSE(text::isIpv6Address(bad)) << bad;
}
