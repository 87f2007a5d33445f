/*
 * Pins down how text becomes a 64-bit integer and how integers are printed in decimal, hexadecimal
 * and binary. parseInteger takes the longest number at the start of the text and gives 0 if there
 * is none, while isWholeNumber tells whether the text is a number and nothing else. Callers need
 * both, since the value alone cannot tell "0" from "abc".
 */
#include <gtest/gtest.h>

#include <climits>

#include "frontend/numbers.h"

using namespace batkit;

// Spaces and tabs may lead, a newline may not. One sign may follow, and it must stand before the $
// or % prefix. Values wrap modulo 2^64: 9223372036854775808 is 2^63 and comes out as INT64_MIN,
// and 2^64 comes out as 0.
TEST(ParseInteger, Table) {
    struct Case {
        const char* text;
        int64_t value;
    } cases[] = {
        {"", 0}, {"42", 42}, {"  -17abc", -17}, {"\t12", 12}, {" \t \t7", 7}, {"+5", 5}, {"- 5", 0},
        {"--5", 0}, {"+-5", 0}, {"$FF", 255}, {"$ff", 255}, {"-$10", -16}, {"$-5", 0}, {"%101", 5},
        {"%2", 0}, {"0x1F", 0}, {"3.9", 3}, {"1e3", 1}, {"007", 7}, {"12 34", 12}, {"abc", 0},
        {"$", 0}, {"%", 0}, {"-", 0}, {"\n5", 0}, {"\xb9", 0},
        {"9223372036854775807", INT64_MAX}, {"9223372036854775808", INT64_MIN},
        {"18446744073709551616", 0}, {"$FFFFFFFFFFFFFFFF", -1}, {"-9223372036854775808", INT64_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(parseInteger(c.text), c.value) << "text: [" << c.text << "]";
}

TEST(ParseInteger, NarrowsToLow32BitsSigned) {
    // 4294967297 is 2^32 + 1, so the low 32 bits hold 1.
    EXPECT_EQ(parseInteger32("4294967297"), 1);
    EXPECT_EQ(parseInteger32("4294967295"), -1);
    EXPECT_EQ(parseInteger32("$FFFFFFFF"), -1);
    EXPECT_EQ(parseInteger32("2147483648"), INT32_MIN);
    EXPECT_EQ(parseInteger32("-1"), -1);
}

TEST(Formatters, Table) {
    // Hexadecimal and binary show the two's complement bits without leading zeros, so negative
    // values fill 16 or 64 digits.
    struct Case {
        int64_t value;
        std::string dec, hex, bin;
    } cases[] = {
        {0, "0", "0", "0"},
        {1, "1", "1", "1"},
        {5, "5", "5", "101"},
        {255, "255", "FF", "11111111"},
        {4096, "4096", "1000", "1000000000000"},
        {-1, "-1", std::string(16, 'F'), std::string(64, '1')},
        {-2, "-2", std::string(15, 'F') + "E", std::string(63, '1') + "0"},
        {2147483648, "2147483648", "80000000", "1" + std::string(31, '0')},
        {INT64_MIN, "-9223372036854775808", "8" + std::string(15, '0'), "1" + std::string(63, '0')},
        {INT64_MAX, "9223372036854775807", "7" + std::string(15, 'F'), std::string(63, '1')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatDecimal(c.value), c.dec);
        EXPECT_EQ(formatHex(c.value), c.hex);
        EXPECT_EQ(formatBinary(c.value), c.bin);
    }
}

TEST(Formatters, Widened32BitMinusOnePrintsSixteenDigits) {
    // Passing the int32_t on as int64_t extends the sign, hence sixteen F digits and not eight.
    const int32_t narrow = parseInteger32("$FFFFFFFF");
    EXPECT_EQ(formatHex(narrow), std::string(16, 'F'));
    EXPECT_EQ(formatDecimal(narrow), "-1");
}

TEST(WholeNumber, TellsAPlainNumberFromTextThatOnlyStartsWithOne) {
    // A number argument that is not whole is a usage failure; the value is
    // still parseInteger's.
    struct Case {
        const char* text;
        bool whole;
    };
    const Case cases[] = {
        {"0", true}, {"-12", true}, {"+7", true}, {"  42", true}, {"42 ", true}, {"\t5\t", true},
        {"$FF", true}, {"$ff", true}, {"%101", true}, {"18446744073709551615", true}, {"$FFFFFFFFFFFFFFFF", true},
        {"", false}, {" ", false}, {"-", false}, {"$", false}, {"2s", false}, {"1.5", false}, {"ten", false},
        {"%102", false}, {"$FG", false}, {"1 2", false}, {"18446744073709551616", false}, {"--1", false},
    };
    // Blanks are allowed on both sides. Unlike parseInteger, this check does not accept wrapping:
    // 2^64 - 1 passes and 2^64 fails.
    for (const Case& c : cases) EXPECT_EQ(isWholeNumber(c.text), c.whole) << '"' << c.text << '"';
    // The length is given explicitly because a plain C string would end at the zero byte and read
    // as "5", which is whole.
    EXPECT_FALSE(isWholeNumber(std::string_view("5\0", 2)));
}
