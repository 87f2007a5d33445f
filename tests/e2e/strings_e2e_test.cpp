// The twenty string commands through batkit.exe: exact bytes out.
#include <gtest/gtest.h>

#include "e2e/harness.h"

using namespace e2e;

TEST(StringCommands, Table) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"/left", "abc", "5"}, "abc"},
        {{"/left", "abc", "-1"}, ""},
        {{"/left", "abcdef", "$2"}, "ab"},
        {{"/left", "abcdef", "4294967298"}, "ab"},
        {{"/right", "abcdef", "2"}, "ef"},
        {{"/mid", "abcdef", "3"}, "cdef"},
        {{"/mid", "abcdef", "0"}, "abcdef"},
        {{"/mid", "abcdef", "-7"}, "abcdef"},
        {{"/mid", "abc", "4"}, ""},
        {{"/mid", "abcdef", "3", "1"}, "cdef"},
        {{"/strlen", "hello world"}, "11"},
        {{"/strlen", ""}, "0"},
        {{"/strpos", "abcabc", "b"}, "2"},
        {{"/strpos", "abcabc", "B"}, "0"},
        {{"/strpos", "abcabc", ""}, "0"},
        {{"/strreplace", "aaa", "aa", "b"}, "ba"},
        {{"/strreplace", "aaa", "a", "aa"}, "aaaaaa"},
        {{"/strreplace", "abc", "", "x"}, "abc"},
        {{"/strreplace", "a b c", " ", ""}, "abc"},
        {{"/strsplit", "a,,b", "2", ","}, ""},
        {{"/strsplit", "a,,b", "3", ","}, "b"},
        {{"/strsplit", "a,,b", "4", ","}, ""},
        {{"/strsplit", "a,b;c", "2", ",;"}, "b;c"},
        {{"/strcount", "aaaa", "aa"}, "2"},
        {{"/strcount", "aaaa", ""}, "0"},
        {{"/strrev", "abc"}, "cba"},
        {{"/strrev", ""}, ""},
        {{"/trim", "xxhixx", "x"}, "hi"},
        {{"/trim", "xxhixx", "xy"}, "xxhixx"},
        {{"/trim", "  hi  "}, "hi"},
        {{"/trimleft", "  hi  "}, "hi  "},
        {{"/trimright", "  hi  "}, "  hi"},
        {{"/trimright", "hi\t "}, "hi\t"},
        {{"/trim", "**a**", " * "}, "a"},
        {{"/lowercase", "HeLLo 123"}, "hello 123"},
        {{"/uppercase", "HeLLo 123"}, "HELLO 123"},
        {{"/setleft", "ab", "5", "*"}, "ab***"},
        {{"/setright", "ab", "5", "*"}, "***ab"},
        {{"/setright", "abcdef", "3"}, "abc"},
        {{"/setleft", "ab", "0"}, ""},
        {{"/setleft", "ab", "4", "**"}, "ab  "},
        {{"/char", "65"}, "A"},
        {{"/char", "321"}, "A"},
        {{"/char", "$41"}, "A"},
        {{"/char", "0"}, ""},
        {{"/char", "256"}, ""},
        {{"/ascii", ""}, "0"},
        {{"/ascii", "A"}, "65"},
        {{"/hex", "255"}, "FF"},
        {{"/hex", "$ff"}, "FF"},
        {{"/hex", "-1"}, std::string(16, 'F')},
        {{"/hex", ""}, "0"},
        {{"/bin", "5"}, "101"},
        {{"/bin", "-1"}, std::string(64, '1')},
        {{"/bin", "%1010"}, "1010"},
    };
    std::vector<std::string> tails;
    for (const Case& c : cases) tails.push_back(quoteArgs(c.args));
    std::vector<RunResult> results = runMany(tails);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(results[i].out, cases[i].out) << tails[i];
        EXPECT_EQ(results[i].exitCode, 0u) << tails[i];
    }
}

TEST(StringCommands, HighBytesUseTheAnsiCodePage) {
    // Only meaningful where the active code page is Western European.
    if (GetACP() != 1252) GTEST_SKIP() << "code page " << GetACP();
    std::vector<RunResult> r = runMany({"/ascii \xe9", "/uppercase \xe9t\xe9", "/lowercase \xc9T\xc9", "/strrev \xe9" "a"});
    EXPECT_EQ(r[0].out, "233");
    EXPECT_EQ(r[1].out, "\xc9T\xc9");
    EXPECT_EQ(r[2].out, "\xe9t\xe9");
    EXPECT_EQ(r[3].out, "a\xe9");
}

TEST(StringCommands, HugeWidthPrintsNothingInsteadOfFailing) {
    RunResult r = run({"/setleft", "ab", "2147483520"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_TRUE(r.out.empty() || r.out.size() == 2147483520u);
}
