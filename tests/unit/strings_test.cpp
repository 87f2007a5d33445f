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

namespace {
// Shift JIS (code page 932): lead bytes 0x81-0x9F and 0xE0-0xFC. U+8868 is
// 95 5C and U+30A2 is 83 41: their second bytes are those of "\" and "A".
const Encoding kSjis = doubleByteEncoding({{0x81, 0x9F}, {0xE0, 0xFC}});
const Encoding kUtf8 = utf8Encoding();
}  // namespace

// Every operation counts and cuts whole characters in a multi-byte
// encoding, and never matches inside one.
TEST(Strings, WholeCharactersInMultiByteEncodings) {
    struct Case {
        const char* what;
        const Encoding& e;
        std::string got, want;
    };
    std::string out;
    const Case cases[] = {
        {"count", kUtf8, std::to_string(characterCount("\xD0\x96\xD1\x83\xD0\xBA", kUtf8)), "3"},
        {"count emoji", kUtf8, std::to_string(characterCount("a\xF0\x9F\x98\x80" "b", kUtf8)), "3"},
        {"count stray byte", kUtf8, std::to_string(characterCount("a\xE9" "b", kUtf8)), "3"},
        {"left", kUtf8, left("\xE4\xB8\xAD\xE6\x96\x87" "abc", 1, kUtf8), "\xE4\xB8\xAD"},
        {"right", kUtf8, right("\xE4\xB8\xAD\xE6\x96\x87" "abc", 4, kUtf8), "\xE6\x96\x87" "abc"},
        {"mid", kUtf8, mid("\xE4\xB8\xAD\xE6\x96\x87" "abc", 2, kUtf8), "\xE6\x96\x87" "abc"},
        {"mid past end", kUtf8, mid("\xE4\xB8\xAD", 2, kUtf8), ""},
        {"strpos", kUtf8, std::to_string(strpos("\xC3\xA9t\xC3\xA9", "t", kUtf8)), "2"},
        {"strcount", kUtf8, std::to_string(strcount("\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9", kUtf8)), "1"},
        {"strreplace", kUtf8, strreplace("\xC3\xA9-\xC3\xA9", "\xC3\xA9", "e", kUtf8), "e-e"},
        {"strsplit by first character", kUtf8, strsplit("a\xE2\x82\xAC" "b\xE2\x82\xAC" "c", 3, "\xE2\x82\xAC;", kUtf8), "c"},
        {"reverse", kUtf8, reverseCharacters("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", kUtf8),
         "\xF0\x9F\x98\x80\xE4\xB8\xAD\xC3\xA9" "a"},
        {"option", kUtf8, characterOption(" \xC3\xA9 ", kUtf8), "\xC3\xA9"},
        {"option of two", kUtf8, characterOption("\xC3\xA9\xC3\xA9", kUtf8), " "},
        {"trim", kUtf8, trimBoth("\xC3\xA9\xC3\xA9x\xC3\xA9", "\xC3\xA9", kUtf8), "x"},
        {"char", kUtf8, charFromCode(0x4E2D, kUtf8), "\xE4\xB8\xAD"},
        {"char emoji", kUtf8, charFromCode(0x1F600, kUtf8), "\xF0\x9F\x98\x80"},
        {"char beyond", kUtf8, charFromCode(0x110000, kUtf8), ""},
        {"char surrogate", kUtf8, charFromCode(0xD800, kUtf8), ""},
        {"char 233", kUtf8, charFromCode(233, kUtf8), "\xC3\xA9"},
        {"ascii", kUtf8, std::to_string(asciiCode("\xE4\xB8\xAD" "a", kUtf8)), "20013"},
        {"ascii emoji", kUtf8, std::to_string(asciiCode("\xF0\x9F\x98\x80", kUtf8)), "128512"},
        {"sjis count", kSjis, std::to_string(characterCount("\x95\x5C" "a\xB1", kSjis)), "3"},
        {"sjis strpos skips a second byte", kSjis, std::to_string(strpos("\x95\x5C\\", "\\", kSjis)), "2"},
        {"sjis strcount", kSjis, std::to_string(strcount("\x83\x41" "A", "A", kSjis)), "1"},
        {"sjis left", kSjis, left("\x95\x5C" "ab", 1, kSjis), "\x95\x5C"},
        {"sjis split", kSjis, strsplit("\x95\x5C\\b", 2, "\\", kSjis), "b"},
        {"sjis trim keeps a second byte", kSjis, trimRight("\x83\x41", "A", kSjis), "\x83\x41"},
        {"sjis reverse", kSjis, reverseCharacters("\x95\x5C" "a", kSjis), "a\x95\x5C"},
        {"sjis char is a byte", kSjis, charFromCode(321, kSjis), "A"},
        {"sjis ascii is a byte", kSjis, std::to_string(asciiCode("\x95\x5C", kSjis)), "149"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

    EXPECT_TRUE(setLeft("\xE4\xB8\xAD", 3, "*", kUtf8, out));
    EXPECT_EQ(out, "\xE4\xB8\xAD**");
    EXPECT_TRUE(setRight("\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", 2, "\xC2\xB7", kUtf8, out));
    EXPECT_EQ(out, "\xE4\xB8\xAD\xE6\x96\x87");  // cut to its first two
    EXPECT_TRUE(setRight("a", 3, "\xC2\xB7", kUtf8, out));
    EXPECT_EQ(out, "\xC2\xB7\xC2\xB7" "a");
    EXPECT_FALSE(setLeft("\xE4\xB8\xAD", 0, " ", kUtf8, out));
    EXPECT_EQ(out, "");
}

// In a single-byte encoding the byte rules hold exactly.
TEST(Strings, SingleByteEncodingKeepsTheByteRules) {
    const Encoding single = singleByteEncoding();
    const std::string text = "\xC3\xA9t\xC3\xA9";
    EXPECT_EQ(characterCount(text, single), 5u);
    EXPECT_EQ(left(text, 1, single), "\xC3");
    EXPECT_EQ(reverseCharacters(text, single), reverseBytes(text));
    EXPECT_EQ(strpos(text, "\xA9", single), 2);
    EXPECT_EQ(charFromCode(321, single), "A");
    EXPECT_EQ(asciiCode(text, single), 0xC3);
    EXPECT_EQ(characterOption("\xC3\xA9", single), " ");
}
