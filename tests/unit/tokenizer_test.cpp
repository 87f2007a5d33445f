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

// The UTF-16 command line splits by the same rules; characters beyond
// ASCII, fullwidth quotation marks and spaces among them, are ordinary.
TEST(Tokenizer, WideLineSplitsByTheSameRules) {
    using Wide = std::vector<std::u16string>;
    EXPECT_EQ(tokenize(std::u16string_view(u"prog /strlen \"a\uFF02 b c\" x")),
              (Wide{u"prog", u"/strlen", u"a\uFF02 b c", u"x"}));
    EXPECT_EQ(tokenize(std::u16string_view(u"p \"\u0444\u0430\u0439\u043B.txt\"\u3000y \U0001F600")),
              (Wide{u"p", u"\u0444\u0430\u0439\u043B.txt", u"\u3000y", u"\U0001F600"}));
    EXPECT_EQ(tokenize(std::u16string_view(u"p /a\0 b", 7)), (Wide{u"p", u"/a"}));
    // Every line of the table above splits the same in both forms.
    for (const char* line : {"prog /left \"hello world\" 5", "prog /strlen ab\"c d\"", "prog \"", "prog \"a\"\"b\""}) {
        const std::string bytes = line;
        const Tokens narrow = tokenize(bytes);
        const Wide wide = tokenize(std::u16string(bytes.begin(), bytes.end()));
        ASSERT_EQ(wide.size(), narrow.size()) << line;
        for (size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(wide[i], std::u16string(narrow[i].begin(), narrow[i].end()));
    }
    // The wide forms travel with the arguments.
    Invocation inv;
    ASSERT_TRUE(batkit::makeInvocation({"p", "/x", "?.txt", "b"}, {u"p", u"/x", u"\u03B1.txt", u"b"}, inv));
    EXPECT_EQ(inv.arg1, "?.txt");
    EXPECT_EQ(inv.wide1, u"\u03B1.txt");
    EXPECT_EQ(inv.wide2, u"b");
    EXPECT_EQ(inv.wide3, u"");
    ASSERT_TRUE(batkit::makeInvocation({"p", "/x", "\xE9"}, inv));
    EXPECT_EQ(inv.wide1, u"\u00E9");  // without a wide line: the bytes as Latin-1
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
