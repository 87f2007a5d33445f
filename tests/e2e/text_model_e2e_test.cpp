// Results are single-byte text that ends at its first zero byte, even when a
// value decoded from a file holds one (the UTF-8 form C0 80 decodes to 0).
#include <gtest/gtest.h>

#include "e2e/harness.h"

using namespace e2e;

TEST(TextModel, DecodedZeroByteEndsTheResult) {
    const std::string dir = makeTempSubdir("textmodel");
    const std::string file = joinPath(dir, "settings.ini");
    ASSERT_TRUE(writeFile(file, "\xEF\xBB\xBFkey = ab\xC0\x80" "cd\r\n"));
    RunResult r = run({"/readpreferencevalue", file, "key"});
    EXPECT_EQ(r.out, "ab");
    EXPECT_EQ(r.exitCode, 0u);
}
