#include <gtest/gtest.h>

#include "frontend/invocation.h"
#include "frontend/tokenizer.h"

using batkit::Invocation;
using batkit::tokenize;
using Tokens = std::vector<std::string>;

TEST(Tokenizer, SplitsLikeScriptsExpect) {
    struct Case {
        const char* line;
        Tokens tokens;
    } cases[] = {
        {"", {}},
        {"    ", {}},
        {"prog", {"prog"}},
        {"prog /left \"hello world\" 5", {"prog", "/left", "hello world", "5"}},
        {"prog /left \"\" 3", {"prog", "/left", "", "3"}},
        {"prog /strlen \"a\"b", {"prog", "/strlen", "a", "b"}},
        {"prog /strlen ab\"c d\"", {"prog", "/strlen", "ab\"c", "d\""}},
        {"prog /strlen \"a b", {"prog", "/strlen", "a b"}},
        {"prog /strlen x   ", {"prog", "/strlen", "x"}},
        {"prog /strlen a\tb", {"prog", "/strlen", "a\tb"}},
        {"prog  /x   y", {"prog", "/x", "y"}},
        {"prog \"", {"prog", ""}},                   // lone quote at the very end
        {"\"C:\\my dir\\b.exe\" /x", {"C:\\my dir\\b.exe", "/x"}},
        {"prog a\\\"b", {"prog", "a\\\"b"}},         // no escape character
        {"prog \"a\"\"b\"", {"prog", "a", "b"}},     // a quoted token can hold no quote
    };
    for (const Case& c : cases) EXPECT_EQ(tokenize(c.line), c.tokens) << "line: [" << c.line << "]";
}

TEST(Tokenizer, StopsAtZeroByte) {
    EXPECT_EQ(tokenize(std::string_view("p /a\0 b", 7)), (Tokens{"p", "/a"}));
}

TEST(Invocation, CommandIsTrimmedAndLowerCasedArgumentsStayAsDelivered) {
    Invocation inv;
    ASSERT_TRUE(batkit::makeInvocation({"prog", " /LEFT ", " Abc ", "2"}, inv));
    EXPECT_EQ(inv.command, "/left");
    EXPECT_EQ(inv.arg1, " Abc ");
    EXPECT_EQ(inv.arg2, "2");
    EXPECT_EQ(inv.arg3, "");
    EXPECT_EQ(inv.result, "");

    ASSERT_TRUE(batkit::makeInvocation({"p", "/x", "1", "2", "3", "4", "5", "6"}, inv));
    EXPECT_EQ(inv.arg5, "5");  // parameters after the fifth argument are ignored
}

TEST(Invocation, RunEndsWithoutLeadingSlash) {
    Invocation inv;
    EXPECT_FALSE(batkit::makeInvocation({"prog"}, inv));
    EXPECT_FALSE(batkit::makeInvocation({"prog", ""}, inv));
    EXPECT_FALSE(batkit::makeInvocation({"prog", "left", "1"}, inv));
    EXPECT_FALSE(batkit::makeInvocation({"prog", "\t/left"}, inv));  // tabs are not trimmed
    EXPECT_TRUE(batkit::makeInvocation({"prog", "/"}, inv));
}
