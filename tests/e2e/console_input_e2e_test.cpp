// /input and /maskedinput with standard input that is not a console: a pipe,
// a file, the NUL device. (The console paths are driven through a real
// console by tests/console/console_input_test.sh.)
#include <gtest/gtest.h>

#include "e2e/harness.h"

using namespace e2e;

namespace {

const std::string kLong(5000, 'L');  // longer than the first 4096-byte read

struct Case {
    const char* name;
    std::string input;
    std::string out;
};

const Case kCases[] = {
    {"two lines, CR LF", "first line\r\nsecond\r\n", "first line"},
    {"two lines, LF", "first\nsecond\n", "first"},
    {"lone CR ends the line", "first\rsecond", "first"},
    {"no line end", "only", "only"},
    {"empty line", "\r\nnext\r\n", ""},
    {"nothing at all", "", "\x04"},
    {"a line longer than 4096 bytes", kLong + "\r\nnext", kLong},
    {"10000 bytes without a line end", std::string(10000, 'x'), std::string(10000, 'x')},
};

}  // namespace

TEST(Input, FirstLineFromAPipe) {
    for (const Case& c : kCases) {
        RunOptions o;
        o.stdinData = c.input;
        RunResult r = runRaw("/input", o);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.exitCode, 0u) << c.name;
    }
}

TEST(Input, FirstLineFromAFile) {
    const std::string dir = makeTempSubdir("input");
    int n = 0;
    for (const Case& c : kCases) {
        RunOptions o;
        o.stdinFile = joinPath(dir, "in" + std::to_string(++n) + ".txt");
        ASSERT_TRUE(writeFile(o.stdinFile, c.input));
        RunResult r = runRaw("/input", o);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
    RunOptions nul;
    nul.stdinIsPipe = false;
    EXPECT_EQ(runRaw("/input", nul).out, "\x04");
}

TEST(MaskedInput, EndsAtOnceWithoutAConsole) {
    // No key events can come from a pipe or a file: the run ends without
    // output instead of waiting for ever.
    RunOptions pipe;
    pipe.stdinData = "secret\r";
    pipe.timeoutMs = 10000;
    RunOptions nul = pipe;
    nul.stdinIsPipe = false;
    for (const RunOptions& o : {pipe, nul}) {
        RunResult r = runRaw("/maskedinput", o);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, 0u);
    }
}
