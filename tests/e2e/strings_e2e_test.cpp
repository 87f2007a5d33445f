// The string commands through batkit.exe: exact bytes out.
#include <gtest/gtest.h>

#include "e2e/harness.h"

using namespace e2e;

// Each command once through the program, with the argument it reads and the
// number parser it uses; the string rules themselves are the unit tests'.
// Also: quoted arguments with spaces, empty and missing arguments, extra
// arguments, and results that are empty or only digits, all without a line
// end.
TEST(StringCommands, EachCommandThroughTheProgram) {
    expectOutputs({
        {{"/left", "abcdef", "4294967298"}, "ab"},  // the count is narrowed to 32 bits
        {{"/right", "abcdef", "2"}, "ef"},
        {{"/mid", "abcdef", "3", "1"}, "cdef"},  // no length argument: the rest
        {{"/mid", "abc"}, "abc"},
        {{"/strlen", "hello world"}, "11"},
        {{"/strlen", ""}, "0"},
        {{"/strlen"}, "0"},
        {{"/strpos", "abcabc", "b"}, "2"},
        {{"/strreplace", "a b c", " ", ""}, "abc"},
        {{"/strsplit", "a,b;c", "2", ",;"}, "b;c"},
        {{"/strcount", "aaaa", "aa"}, "2"},
        {{"/strrev", "abc"}, "cba"},
        {{"/trim", "xxhixx", "x"}, "hi"},
        {{"/trim", "  hi  "}, "hi"},
        {{"/trimleft", "  hi  "}, "hi  "},
        {{"/trimright", "  hi  "}, "  hi"},
        {{"/lowercase", "HeLLo 123"}, "hello 123"},
        {{"/uppercase", "HeLLo 123"}, "HELLO 123"},
        {{"/setleft", "ab", "5", "*"}, "ab***"},
        {{"/setright", "ab", "5", "*"}, "***ab"},
        {{"/char", "65"}, "A"},
        {{"/char", "0"}, ""},
        {{"/ascii", "A"}, "65"},
        {{"/hex", "255"}, "FF"},
        {{"/hex", "-1"}, std::string(16, 'F')},
        {{"/bin", "5"}, "101"},
    });
}

TEST(StringCommands, HighBytesUseTheAnsiCodePage) {
    // Only meaningful where the active code page is Western European.
    if (GetACP() != 1252) GTEST_SKIP() << "code page " << GetACP();
    expectOutputs({
        {"/ascii \xe9", "233"},
        {"/uppercase \xe9t\xe9", "\xc9T\xc9"},
        {"/lowercase \xc9T\xc9", "\xe9t\xe9"},
        {"/strrev \xe9" "a", "a\xe9"},
    });
}

TEST(StringCommands, HugeWidthPrintsNothingInsteadOfFailing) {
    RunResult r = run({"/setleft", "ab", "2147483520"});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_TRUE(r.out.empty() || r.out.size() == 2147483520u);
}
