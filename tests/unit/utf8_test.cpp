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

TEST(Utf8, WellFormedness) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"K\xC3\xB6ln \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"K\xF6ln", false},              // a single-byte letter
        {"\xC0\xAF", false},             // overlong
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xE2\x82", false},             // cut short
    };
    for (const auto& [bytes, valid] : cases) EXPECT_EQ(isUtf8(bytes), valid) << bytes;
}

TEST(Utf8, ToAndFromUtf16) {
    bool lost = true;
    EXPECT_EQ(utf16ToUtf8(u"\u00e9\u0416\U0001F600", false, &lost), "\xC3\xA9\xD0\x96\xF0\x9F\x98\x80");
    EXPECT_FALSE(lost);
    // A surrogate without its partner: "?" for UTF-8, or its own three bytes.
    EXPECT_EQ(utf16ToUtf8(u"a\xD800" "b\xDC00", false, &lost), "a?b?");
    EXPECT_TRUE(lost);
    EXPECT_EQ(utf16ToUtf8(u"a\xD800", true, &lost), "a\xED\xA0\x80");
    EXPECT_FALSE(lost);
    EXPECT_EQ(utf8ToUtf16("a\xED\xA0\x80\xC3\xA9", &lost), u"a\xD800\u00e9");
    EXPECT_FALSE(lost);
    EXPECT_EQ(utf8ToUtf16("K\xF6ln\xE2\x82", &lost), u"K?ln??");
    EXPECT_TRUE(lost);
}
