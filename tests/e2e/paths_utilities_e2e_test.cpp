// Path, file-name and small utility commands through batkit.exe.
#include <gtest/gtest.h>

#include <set>

#include "e2e/harness.h"
#include "win32/registry_key.h"

using namespace e2e;

// An extension counts as empty when the last dot belongs to a directory (dir.d\file), starts the
// name (.profile) or is followed by text with a blank (my doc). /addextension leaves a name that
// already has an extension alone and supplies no dot, while /renameextension puts the dot in
// itself, which is why it prints "." without arguments.
TEST(PathCommands, SplittingAndExtensions) {
    expectOutputs({
        {{"/getextension", "C:\\dir\\file.txt"}, "txt"},
        {{"/getextension", "archive.tar.gz"}, "gz"},
        {{"/getextension", "file.my doc"}, ""},
        {{"/getextension", "dir.d\\file"}, ""},
        {{"/getextension", "C:\\dir\\.profile"}, ""},
        {{"/getfilename", "C:/dir/file.txt"}, "file.txt"},
        {{"/getfilename", "C:\\dir\\"}, ""},
        {{"/getfilename", "C:"}, "C:"},
        {{"/getpath", "C:\\dir\\file.txt"}, "C:\\dir\\"},
        {{"/getpath", "file.txt"}, ""},
        {{"/getpath", "C:\\"}, "C:\\"},
        {{"/getpath", "C:\\a|b\\c"}, "C:\\"},
        {{"/addextension", "report", ".txt"}, "report.txt"},
        {{"/addextension", "report", "txt"}, "reporttxt"},
        {{"/addextension", "report.txt", ".doc"}, "report.txt"},
        {{"/removeextension", "report.txt"}, "report"},
        {{"/removeextension", "report"}, "report"},
        {{"/removeextension", "C:\\dir\\a.b.c"}, "C:\\dir\\a.b"},
        {{"/renameextension", "report.txt", "doc"}, "report.doc"},
        {{"/renameextension", "report.txt", ""}, "report."},
        {{"/renameextension", "report", "doc"}, "report.doc"},
        {{"/renameextension"}, "."},
    });
}

// The rows are whole command lines instead of argument lists, so the stray quote arrives just as
// written. For the extension and the name it ends the text: file.txt"rest gives txt and file.txt.
TEST(PathCommands, QuotesInsideTheTextEndTheParts) {
    // A quote inside an unquoted argument reaches the command as text.
    expectOutputs({
        {"/getextension C:\\x\\file.txt\"rest", "txt"},
        {"/getfilename C:\\x\\file.txt\"rest", "file.txt"},
        {"/getpath C:\\a\"b\\c", "C:\\a\"b\\"},  // the directory part keeps later quotes
    });
}

TEST(PathCommands, ResultMayOutgrowTheShortPathLimit) {
    // A path near the classic 260-byte limit plus a long extension: the
    // shell functions decide; the command never cuts or overruns.
    const std::string longPath = "C:\\" + std::string(250, 'a');
    // longPath has 3 + 250 = 253 characters, so adding .txt makes 257, or 258 bytes with the
    // terminator, which still fits in 260.
    RunResult add = run({"/addextension", longPath, ".txt"});
    // Here the input has 255 characters and the full result 253 + 7 = 260, one byte too many for a
    // 260-byte buffer once the terminator is counted.
    RunResult ren = run({"/renameextension", longPath + ".x", "longer"});
    // Either the untouched path or the complete new one passes; a result cut anywhere in between
    // matches neither.
    EXPECT_TRUE(add.out == longPath || add.out == longPath + ".txt") << add.out.size();
    EXPECT_TRUE(ren.out == longPath + ".x" || ren.out == longPath + ".longer") << ren.out.size();
}

TEST(UtilityCommands, TempFileIsCreatedEmptyInTheDirectory) {
    const std::string dir = makeTempSubdir("tmpf");
    std::vector<RunResult> r = runMany({quoteArgs({"/tempfile", dir}), quoteArgs({"/tempfile", dir}),
                                        quoteArgs({"/tempfile", joinPath(dir, "missing")})});
    // Both names must be present before the loop cuts them at their last backslash.
    ASSERT_FALSE(r[0].out.empty());
    ASSERT_FALSE(r[1].out.empty());
    EXPECT_NE(r[0].out, r[1].out);
    for (int i = 0; i < 2; ++i) {
        const std::string& name = r[i].out;
        char parent[MAX_PATH * 4];
        // The name is const, so the cut is made in a scratch copy; lstrcpynA bounds the copy by
        // the buffer size and terminates it.
        lstrcpynA(parent, name.c_str(), sizeof parent);
        *strrchr(parent, '\\') = '\0';
        EXPECT_TRUE(sameFile(parent, dir)) << name;
        EXPECT_TRUE(fileExists(name)) << name;
        EXPECT_EQ(readFile(name), "") << name;
    }
    // The directory "missing" was never made: the failure shows only as empty output, and the exit
    // code stays 0.
    EXPECT_EQ(r[2].out, "");
    EXPECT_EQ(r[2].exitCode, 0u);
}

namespace {
// A document type of our own, registered to open with batkit.exe itself:
// in the classes root where that may be written, else for the current user.
struct TestAssociation {
    // root and prefix keep the place of the last attempt, and the destructor deletes from that
    // same place.
    HKEY root = HKEY_CLASSES_ROOT;
    std::string prefix;
    bool ok = false;

    bool setDefault(const std::string& key, const std::string& value) {
        batkit::win32::RegistryKey k;
        if (RegCreateKeyA(root, (prefix + key).c_str(), k.put()) != ERROR_SUCCESS) return false;
        return RegSetValueExA(k.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    }
    explicit TestAssociation(const std::string& program) {
        const std::string command = "\"" + program + "\" \"%1\"";
        for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
            if (attempt == 1) {
                root = HKEY_CURRENT_USER;
                prefix = "Software\\Classes\\";
            }
            ok = setDefault(".bkassoctest", "batkit.assoctest") &&
                 setDefault("batkit.assoctest\\shell\\open\\command", command);
        }
    }
    ~TestAssociation() {
        for (const char* key : {"batkit.assoctest\\shell\\open\\command", "batkit.assoctest\\shell\\open",
                                "batkit.assoctest\\shell", "batkit.assoctest", ".bkassoctest"})
            RegDeleteKeyA(root, (prefix + key).c_str());
    }
};
}  // namespace

TEST(UtilityCommands, FindExecutableOfDocuments) {
    const std::string dir = makeTempSubdir("assoc");
    // The object must outlive the runs below, since its destructor removes the registration; that
    // also happens when an ASSERT leaves the test early.
    TestAssociation assoc(batkitPath());
    ASSERT_TRUE(assoc.ok);
    const std::string doc = joinPath(dir, "doc.bkassoctest");
    ASSERT_TRUE(writeFile(doc, "x"));

    std::vector<RunResult> r = runMany({
        quoteArgs({"/findexecutable", batkitPath()}),
        quoteArgs({"/findexecutable", doc}),
        quoteArgs({"/findexecutable", joinPath(dir, "missing.bkassoctest")}),
        quoteArgs({"/findexecutable", joinPath(dir, "missing.exe")}),
    });
    EXPECT_TRUE(sameFile(r[0].out, batkitPath())) << r[0].out;  // a program opens as itself
    EXPECT_TRUE(sameFile(r[1].out, batkitPath())) << r[1].out;
    // The extension is registered, so this shows that the document itself must exist too.
    EXPECT_EQ(r[2].out, "");
    EXPECT_EQ(r[3].out, "");
}

TEST(UtilityCommands, TickCountLiesBetweenTwoReadings) {
    const DWORD before = GetTickCount();
    RunResult r = run({"/gettickcount"});
    const DWORD after = GetTickCount();
    ASSERT_FALSE(r.out.empty());
    const long long printed = std::stoll(r.out);
    // The count is printed as a signed 32-bit number: a tick count of 3000000000 appears as
    // -1294967296, and the casts below turn it back.
    ASSERT_GE(printed, INT32_MIN);
    ASSERT_LE(printed, INT32_MAX);
    const DWORD value = static_cast<DWORD>(static_cast<int32_t>(printed));
    // With before = 0xFFFFFFF0, value = 5 and after = 0x10, the differences are 21 and 32, so the
    // check holds across the wrap. A value earlier than before becomes a huge difference and
    // fails.
    EXPECT_LE(value - before, after - before) << printed;  // unsigned: wrap-safe
    // std::stoll ignores text after the number, so the whole output is compared as well.
    EXPECT_EQ(r.out, std::to_string(static_cast<int32_t>(value)));
}

TEST(UtilityCommands, Sleep) {
    RunOptions bounded;
    // Sleep takes -1 as INFINITE, so the limit turns a command that passed it on into a timeout
    // instead of a hung test.
    bounded.timeoutMs = 15000;
    // This run does next to no work and so measures the cost of starting the program, the base for
    // the limit on the quick runs.
    const RunResult base = run({"/strlen", "x"});
    const RunResult second = run({"/sleep", "1000"}, bounded);
    EXPECT_EQ(second.out, "");
    EXPECT_GE(second.elapsedMs, 950u);
    std::vector<RunResult> quick = runMany({"/sleep", "/sleep 0", "/sleep -5", "/sleep -1"}, bounded);
    for (const RunResult& q : quick) {
        EXPECT_FALSE(q.timedOut);
        EXPECT_EQ(q.out, "");
        EXPECT_EQ(q.exitCode, 0u);
        EXPECT_LT(q.elapsedMs, base.elapsedMs + 5000);
    }
}

TEST(UtilityCommands, RandomCoversTheRangeAndNothingElse) {
    // The bound is inclusive, so there are seven values. With even draws, the chance that 140 runs
    // miss one of them is about 7 * (6/7)^140, roughly 3 in a billion.
    std::vector<std::string> tails(140, "/random 6");
    for (int i = 0; i < 20; ++i) tails.push_back("/random 1");
    // A bound of -1 is expected to reach negative numbers; if half the results are negative, 24
    // runs without one happen about once in 17 million.
    for (int i = 0; i < 24; ++i) tails.push_back("/random -1");
    tails.push_back("/random 0");
    tails.push_back("/random");
    tails.push_back("/random x");
    std::vector<RunResult> r = runMany(tails);
    std::set<std::string> six, one;
    bool negative = false;
    // The slices follow the order of the pushes: 0-139 for bound 6, 140-159 for bound 1, 160-183
    // for bound -1, then the three that must print 0.
    for (size_t i = 0; i < 140; ++i) six.insert(r[i].out);
    for (size_t i = 140; i < 160; ++i) one.insert(r[i].out);
    for (size_t i = 160; i < 184; ++i) {
        const long long v = std::stoll(r[i].out);
        EXPECT_GE(v, INT32_MIN);
        EXPECT_LE(v, INT32_MAX);
        negative = negative || v < 0;
    }
    EXPECT_EQ(six, (std::set<std::string>{"0", "1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(one, (std::set<std::string>{"0", "1"}));
    EXPECT_TRUE(negative);
    for (size_t i = 184; i < r.size(); ++i) EXPECT_EQ(r[i].out, "0") << tails[i];
}

TEST(UtilityCommands, MakeGuidIsNewAndWellFormed) {
    std::vector<RunResult> r = runMany({"/makeguid", "/makeguid"});
    for (const RunResult& g : r) {
        // 32 hex digits, 4 hyphens and 2 braces make 38; the assertion also keeps the index below
        // within the text.
        ASSERT_EQ(g.out.size(), 38u) << g.out;
        EXPECT_EQ(g.out.front(), '{');
        EXPECT_EQ(g.out.back(), '}');
        for (size_t i = 1; i < 37; ++i) {
            const char c = g.out[i];
            // The groups are 8-4-4-4-12 digits and the brace takes index 0, so the first hyphen is
            // at 1 + 8 = 9 and the next ones follow 5 apart.
            if (i == 9 || i == 14 || i == 19 || i == 24)
                EXPECT_EQ(c, '-') << g.out;
            else
                EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << g.out;
        }
    }
    EXPECT_NE(r[0].out, r[1].out);
}
