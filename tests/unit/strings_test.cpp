/*
 * Pins the edge cases of the byte-string helpers in batkit::text with literal inputs and results.
 * Positions and field numbers count from 1, which leaves 0 free to mean "not found", and a
 * position past the end gives an empty string. characterOption turns an option text into the
 * single byte that the trim and fill cases then use.
 */
#include <gtest/gtest.h>

#include "text/strings.h"

using namespace batkit::text;

TEST(Strings, LeftRightMid) {
    EXPECT_EQ(left("abc", 5), "abc");
    EXPECT_EQ(left("abc", -1), "");
    EXPECT_EQ(left("abc", 2), "ab");
    EXPECT_EQ(right("abcdef", 2), "ef");
    EXPECT_EQ(right("abc", 9), "abc");
    EXPECT_EQ(right("abc", INT32_MIN), "");
    EXPECT_EQ(mid("abcdef", 3), "cdef");
    EXPECT_EQ(mid("abcdef", 0), "abcdef");
    EXPECT_EQ(mid("abcdef", -7), "abcdef");
    // The start counts from 1, so 3 is the last byte and 4 is already past it; a start below 1
    // reads from the first byte.
    EXPECT_EQ(mid("abc", 3), "c");
    EXPECT_EQ(mid("abc", 4), "");
    EXPECT_EQ(mid("abc", INT32_MAX), "");
}

TEST(Strings, SearchCountReplace) {
    EXPECT_EQ(strpos("abcabc", "b"), 2);
    EXPECT_EQ(strpos("abcabc", "B"), 0);
    EXPECT_EQ(strpos("abc", ""), 0);
    EXPECT_EQ(strpos("", "a"), 0);
    EXPECT_EQ(strpos("abc", "abcd"), 0);
    // Matches do not overlap: "aa" counts at positions 1 and 3, not at 2.
    EXPECT_EQ(strcount("aaaa", "aa"), 2);
    EXPECT_EQ(strcount("aaaa", ""), 0);
    EXPECT_EQ(strcount("abcabc", "bc"), 2);
    EXPECT_EQ(strreplace("aaa", "aa", "b"), "ba");
    // Inserted text is not searched again, or this replacement would never end.
    EXPECT_EQ(strreplace("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(strreplace("abc", "", "x"), "abc");
    EXPECT_EQ(strreplace("a-b-c", "-", ""), "abc");
}

TEST(Strings, Split) {
    EXPECT_EQ(strsplit("a,,b", 2, ","), "");
    EXPECT_EQ(strsplit("a,,b", 3, ","), "b");
    EXPECT_EQ(strsplit("a,,b", 1, ","), "a");
    EXPECT_EQ(strsplit("a,,b", 4, ","), "");
    EXPECT_EQ(strsplit("a,,b", 0, ","), "");
    // Only the first delimiter byte splits. Were both used as a set, field 2 would be "b".
    EXPECT_EQ(strsplit("a,b;c", 2, ",;"), "b;c");
    EXPECT_EQ(strsplit(",x,", 3, ","), "");
    EXPECT_EQ(strsplit("abc", 1, ""), "abc");
    EXPECT_EQ(strsplit("abc", 2, ""), "");
}

TEST(Strings, TrimWithCharacterOption) {
    EXPECT_EQ(characterOption(" x "), 'x');
    EXPECT_EQ(characterOption(""), ' ');
    EXPECT_EQ(characterOption("ab"), ' ');
    EXPECT_EQ(characterOption(" "), ' ');
    EXPECT_EQ(trimBoth("xxhixx", characterOption("x")), "hi");
    EXPECT_EQ(trimBoth("xxhixx", characterOption("xy")), "xxhixx");
    EXPECT_EQ(trimLeft("  hi  ", characterOption("")), "hi  ");
    EXPECT_EQ(trimRight("  hi  ", ' '), "  hi");
    EXPECT_EQ(trimBoth("\thi ", ' '), "\thi");
    EXPECT_EQ(trimRight("hi\t ", ' '), "hi\t");
    EXPECT_EQ(trimBoth("xxxx", 'x'), "");
}

TEST(Strings, SetLeftSetRight) {
    std::string out;
    EXPECT_TRUE(setLeft("ab", 5, '*', out));
    EXPECT_EQ(out, "ab***");
    EXPECT_TRUE(setRight("ab", 5, '*', out));
    EXPECT_EQ(out, "***ab");
    // Text that is too long keeps its first bytes here too, not its last.
    EXPECT_TRUE(setRight("abcdef", 3, ' ', out));
    EXPECT_EQ(out, "abc");
    EXPECT_FALSE(setLeft("ab", 0, ' ', out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(setLeft("ab", -4, ' ', out));
    EXPECT_FALSE(setLeft("ab", 4294967296LL, ' ', out));  // does not fit 32 bits
    EXPECT_TRUE(setLeft("ab", 4, characterOption("**"), out));  // more than one byte: the space
    EXPECT_EQ(out, "ab  ");
}

// A float holds 24 significant bits, so 2^24 + 1 becomes 2^24. Just below 2^31 the steps are 128
// wide: 2^31 - 65 rounds down, while 2^31 - 64 is a tie that rounds up out of the int32 range.
TEST(Strings, FieldWidthGoesThroughSinglePrecision) {
    EXPECT_EQ(fieldWidth(16777216), 16777216);
    EXPECT_EQ(fieldWidth(16777217), 16777216);
    EXPECT_EQ(fieldWidth(2147483520), 2147483520);
    EXPECT_EQ(fieldWidth(2147483583), 2147483520);  // rounds down into range
    EXPECT_EQ(fieldWidth(2147483584), -1);          // rounds up to 2^31
    EXPECT_EQ(fieldWidth(-5), -5);
}

TEST(Strings, CharAsciiReverse) {
    EXPECT_EQ(charFromCode(65), "A");
    EXPECT_EQ(charFromCode(321), "A");
    EXPECT_EQ(charFromCode(0), "");
    EXPECT_EQ(charFromCode(256), "");
    EXPECT_EQ(charFromCode(-191), "A");  // low 8 bits of the 32-bit value
    EXPECT_EQ(asciiCode(""), 0);
    EXPECT_EQ(asciiCode("\xe9"), 233);
    EXPECT_EQ(reverseBytes("abc"), "cba");
    EXPECT_EQ(reverseBytes(""), "");
}
