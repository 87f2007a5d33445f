// The text of a failure line: no password of any URL, no control byte.
#include "frontend/reason_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace batkit;

TEST(ReasonText, HidesThePasswordOfEveryUrl) {
    const std::pair<std::string, std::string> cases[] = {
        {"HTTP status 404 from http://alice:S3cret@host/file.zip", "HTTP status 404 from http://alice:***@host/file.zip"},
        {"\"http://a:b@h\" is no command", "\"http://a:***@h\" is no command"},
        {"to https://u:p@h:8443?q from HTTP://x:y@[::1]:81#f", "to https://u:***@h:8443?q from HTTP://x:***@[::1]:81#f"},
        {"ftp://a:p:q@b@h/x@y:z", "ftp://a:***@h/x@y:z"},  // up to the last "@" of the authority
        {"http://user@h/p", "http://user@h/p"},             // no password
        {"http://user:@h/p", "http://user:@h/p"},           // an empty one: nothing to hide
        {"http://h:81/a:b@c", "http://h:81/a:b@c"},         // "@" in the path
        {"http://h:81 x:y@z", "http://h:81 x:y@z"},         // a blank ends the URL
        {"http://a:b\r\n@h", "http://a:b\r\n@h"},           // so does a control byte
        {"no URL: a:b@c", "no URL: a:b@c"},
        {"http://a:b@", "http://a:***@"},
        {"://", "://"},
        {"", ""},
    };
    for (const auto& [text, hidden] : cases) EXPECT_EQ(hideUrlPasswords(text), hidden) << text;

    // One URL, also without a scheme, as proxy settings are written.
    EXPECT_EQ(hideUrlPassword("bob:S3cret@proxy:3128"), "bob:***@proxy:3128");
    EXPECT_EQ(hideUrlPassword("socks5://bob:S3cret@proxy"), "socks5://bob:***@proxy");
    EXPECT_EQ(hideUrlPassword("alice:S3cret@h/x?u=http://c:d@e"), "alice:***@h/x?u=http://c:***@e");
    EXPECT_EQ(hideUrlPassword("proxy:3128"), "proxy:3128");
}

TEST(ReasonText, HidesAPasswordThatARefusedValueCutsShort) {
    // A "/", "?", "#" or blank in a password ends the authority early; a
    // refused URL or proxy setting hides up to its last "@" all the same.
    const std::pair<std::string, std::string> cases[] = {
        {"http://alice:pa/ss@host/f", "http://alice:***@host/f"},
        {"http://alice:p#ss w?x@host/f", "http://alice:***@host/f"},
        {"bob:p/w@proxy:99999", "bob:***@proxy:99999"},
        {"bob:p w@proxy:0", "bob:***@proxy:0"},
        {"http:\\alice:S3cret@h\\f", "http:***@h\\f"},  // no "://": from the first ":"
        {"http://u:a@b@host/x", "http://u:***@host/x"},
        {"http://host:99999/a@b", "http://host:***@b"},  // more hidden than a password, never less
        {"http://user@h/p", "http://user@h/p"},
        {"http://user:@h/p", "http://user:@h/p"},
        {"ftp://x/y", "ftp://x/y"},
        {"", ""},
    };
    for (const auto& [value, hidden] : cases) EXPECT_EQ(hideValuePassword(value), hidden) << value;
}

TEST(ReasonText, OneLineWithoutControlBytes) {
    EXPECT_EQ(escapeControlBytes("no\r\nsuch\tname\x1B]0;title\x07\x7F"),
              "no\\r\\nsuch\\tname\\x1B]0;title\\x07\\x7F");
    EXPECT_EQ(escapeControlBytes(std::string("a\0b\x1F", 4)), "a\\x00b\\x1F");
    // Backslashes of paths and bytes beyond ASCII stay as they are.
    EXPECT_EQ(escapeControlBytes("C:\\new\\tab \xE9\x80 ~"), "C:\\new\\tab \xE9\x80 ~");
    // Both rules, passwords first.
    EXPECT_EQ(reasonText("cannot open \"x\r\ny\" for http://u:pw@h\n"), "cannot open \"x\\r\\ny\" for http://u:***@h\\n");
}
