// The front end through the real program: raw command lines, exact output
// bytes, exit code 0 for every run, and a sweep over the whole table.
#include <gtest/gtest.h>

#include <set>

#include "common/command_list.h"
#include "e2e/harness.h"
#include "win32/handle.h"

using namespace e2e;

TEST(FrontEnd, TokeniserAndDispatchThroughRawCommandLines) {
    expectOutputs({
        {"", ""},
        {"left 1 2", ""},
        {"\"\" abc", ""},
        {"\" /LEFT \" abc 2", "ab"},
        {"/Left \"hello world\" 5", "hello"},
        {"/left \"\" 3", ""},
        {"/strlen \"a\"b", "1"},
        {"/strlen a\"c", "3"},
        {"/strlen \"a b", "3"},
        {"/strlen a\tb", "3"},
        {"/strlen x      ", "1"},
        {"/strlen abc", "3"},
        {"/STRLEN    abc", "3"},
        {"/nosuchcommand x", ""},
        {"/ abc", ""},
        {"/uppercase", ""},
        {"\t/strlen abc", ""},
        {"/strsplit a,b,c 3 , extra1 extra2 extra3", "c"},
    });
}

TEST(FrontEnd, ProgramNameMayBeQuotedOrNot) {
    // The first token is skipped whatever form it has; an unquoted program
    // name ends at the first space.
    RunOptions o;
    o.exe = batkitPath();
    EXPECT_EQ(runRaw("/strlen abcd", o).out, "4");
    std::string dir = buildDir();
    if (dir.find(' ') == std::string::npos) {
        PROCESS_INFORMATION pi{};
        SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
        batkit::win32::KernelHandle rd, wr;
        ASSERT_TRUE(CreatePipe(rd.put(), wr.put(), &sa, 0));
        SetHandleInformation(rd.get(), HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdOutput = wr.get();
        si.hStdError = wr.get();
        std::string line = batkitPath() + " /strlen abcde";
        ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi));
        const batkit::win32::KernelHandle process(pi.hProcess), thread(pi.hThread);
        wr.reset();
        std::string out;
        char buf[64];
        DWORD got;
        while (ReadFile(rd.get(), buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
        WaitForSingleObject(process.get(), 30000);
        EXPECT_EQ(out, "5");
    }
}

TEST(FrontEnd, EveryTableNameExitsZeroWithoutHanging) {
    // Every name in the program's table; the ones that wait for a person
    // are skipped here and driven by their own tests.
    std::vector<std::string> names;
    for (const auto& command : testdata::kCommandList) names.emplace_back(command.name);
    ASSERT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    const std::set<std::string> waitsForPerson = {
        "/browseforfile", "/browseforfolder", "/input", "/inputbox", "/maskedinput", "/maskedinputbox",
        "/messagebox", "/messageboxcheck", "/savefiledialog",
    };
    std::vector<std::string> tails;
    for (const std::string& name : names) {
        if (waitsForPerson.count(name)) continue;
        tails.push_back(name);
        tails.push_back(name + " junk \"\" -1 $zz% \"x y\" 99999999999999999999 extra");
    }
    RunOptions o;
    o.workDir = makeTempSubdir("sweep");
    o.timeoutMs = 60000;
    // No console window for the children: /hideself and /setconsoletransparency
    // must not hide or fade the terminal the suite runs in.
    o.creationFlags = CREATE_NO_WINDOW;
    std::vector<RunResult> results = runMany(tails, o);
    for (size_t i = 0; i < tails.size(); ++i) {
        EXPECT_FALSE(results[i].timedOut) << tails[i];
        EXPECT_EQ(results[i].exitCode, 0u) << tails[i];
        EXPECT_EQ(results[i].err, "") << tails[i];
    }
}

// Arguments come from the UTF-16 command line. A character the ANSI code
// page lacks becomes "?", never a look-alike: a fullwidth quotation mark
// neither ends an argument nor starts one, fullwidth letters are no
// letters, Greek letters are no German ones; what the code page has is
// delivered byte for byte as before.
TEST(FrontEnd, CharactersTheCodePageLacksBecomeQuestionMarks) {
    if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of code page 1252";
    const struct {
        const wchar_t* tail;
        std::string out;
    } cases[] = {
        {L"/strlen \"a\xFF02 b c\"", "6"},
        {L"/strsplit \"a\xFF02 b\" 2 \" \"", "b"},
        {L"/uppercase \"\xFF41\xFF42\"", "??"},
        {L"/getfilename \"C:\\x\\\x03B1\x03B2\x03B3.txt\"", "???.txt"},
        {L"/lowercase \x00C9T\x00C9", "\xE9t\xE9"},
        {L"/strlen \x0444\x0430\x0439\x043B.txt", "8"},
        // A character outside the BMP: "?" for the pair (Windows) or for each half (Wine).
        {L"/strrev \"\xD83D\xDE00x\"", "x?|x??"},
        {L"/left \"\x20AC\x00FC\" 5", "\x80\xFC"},  // the euro sign and u-umlaut are in the code page
    };
    std::vector<std::wstring> tails;
    for (const auto& c : cases) tails.push_back(c.tail);
    const std::vector<RunResult> results = runManyWide(tails);
    for (size_t i = 0; i < results.size(); ++i) {
        const std::string& want = cases[i].out;
        const size_t bar = want.find('|');
        if (bar == std::string::npos) EXPECT_EQ(results[i].out, want) << i;
        else EXPECT_TRUE(results[i].out == want.substr(0, bar) || results[i].out == want.substr(bar + 1)) << results[i].out;
        expectQuiet(results[i], std::to_string(i));
    }
}
