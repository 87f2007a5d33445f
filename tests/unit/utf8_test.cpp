#include <gtest/gtest.h>

#include "text/utf8.h"

using namespace batkit::text;

TEST(Utf8, AllBytesRoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::string utf8 = latin1ToUtf8(all);
    EXPECT_EQ(utf8.size(), 128u + 2u * 128u);
    EXPECT_EQ(utf8ToLatin1(utf8), all);
    EXPECT_EQ(latin1ToUtf8("\xe9"), "\xc3\xa9");
    EXPECT_EQ(latin1ToUtf8("plain ascii"), "plain ascii");
}

TEST(Utf8, MalformedInput) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xe2\x82\xac", "?"},          // above U+00FF
        {"\xa9", ""},                   // lone continuation byte
        {"a\xc3", "a"},                 // lead byte at the end
        {"\xc3" "A", "?A"},             // lead byte without continuation
        {"\xc5\x93", "?"},              // two-byte form above 255
        {"\xe2\x82" "A", "?A"},         // three-byte lead, one continuation
        {"\xe2" "AB", "?AB"},
        {"\xe2\x82", ""},               // three-byte lead without enough bytes
        {"\xf0\x9f\x98\x80x", "?x"},
        {"\xf0\x9f" "AB", "?AB"},
        {"\xf8\xff" "z", "z"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(utf8ToLatin1(in), out);
}
