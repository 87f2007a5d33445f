// File names the ANSI code page cannot hold, through batkit.exe: what comes
// back from the system. That every file command reaches such names is
// checked with the file rules.
#include <gtest/gtest.h>

#include "e2e/harness.h"
#include "win32/handle.h"

using namespace e2e;

namespace {

std::wstring quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

}  // namespace

// A name the code page cannot hold comes back from the system as "?" where
// it cannot be written, never as a different name.
TEST(WideNames, NamesFromTheSystemUseQuestionMarks) {
    if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of code page 1252";
    const std::wstring dir = widen(makeTempSubdir("wide_back")) + L"\\\x03B1\x03B2_\x00E9";
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    const RunResult made = runWide(L"/tempfile " + quoted(dir));
    expectQuiet(made);
    const std::string folder = made.out.substr(0, made.out.rfind('\\'));
    EXPECT_EQ(folder.substr(folder.rfind('\\') + 1), "??_\xE9");
    WIN32_FIND_DATAW found;
    const batkit::win32::FindHandle h(FindFirstFileW((dir + L"\\*.tmp").c_str(), &found));
    EXPECT_TRUE(h) << "no temporary file was made in the folder";
}
