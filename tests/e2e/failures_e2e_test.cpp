// Failures as a script sees them through BATKIT_ERRORS: the same run in the
// default mode (exit 0, nothing on standard error), in mode 1 (the exit
// code of its kind) and in mode 2 (the code and one line on standard
// error), with standard output the same in all three; and /help.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/command_list.h"
#include "e2e/harness.h"
#include "e2e/loopback.h"
#include "win32/socket.h"

using namespace e2e;

namespace {

struct FailureCase {
    std::wstring tail;  // the command line after the program, as passed
    DWORD code;         // the exit code in modes 1 and 2
    std::string line;   // how the line on standard error starts in mode 2
};

RunOptions inMode(const std::string& dir, const char* mode) {
    RunOptions o;
    o.workDir = dir;
    o.environment = {{"BATKIT_ERRORS", mode ? std::optional<std::string>(mode) : std::nullopt}};
    return o;
}

// Each case in the three modes: standard output the same in every mode,
// the code and the line only where asked for.
void expectFailures(const std::vector<FailureCase>& cases, const std::string& dir) {
    std::vector<std::wstring> tails;
    for (const FailureCase& c : cases) tails.push_back(c.tail);
    const std::vector<RunResult> quiet = runManyWide(tails, inMode(dir, nullptr));
    const std::vector<RunResult> zero = runManyWide(tails, inMode(dir, "0"));
    const std::vector<RunResult> codes = runManyWide(tails, inMode(dir, "1"));
    const std::vector<RunResult> reasons = runManyWide(tails, inMode(dir, "2"));
    for (size_t i = 0; i < cases.size(); ++i) {
        const FailureCase& c = cases[i];
        const std::string what = std::string(c.line.begin(), c.line.end());
        expectQuiet(quiet[i], what + " (unset)");
        expectQuiet(zero[i], what + " (0)");
        EXPECT_EQ(codes[i].exitCode, c.code) << what;
        EXPECT_EQ(codes[i].err, "") << what;
        EXPECT_EQ(reasons[i].exitCode, c.code) << what;
        EXPECT_EQ(reasons[i].err.rfind(c.line, 0), 0u) << "line: " << reasons[i].err << " for " << what;
        ASSERT_GE(reasons[i].err.size(), 2u) << what;
        EXPECT_EQ(reasons[i].err.substr(reasons[i].err.size() - 2), "\r\n") << what;
        EXPECT_EQ(reasons[i].err.find("\r\n"), reasons[i].err.size() - 2) << "one line: " << what;
        EXPECT_EQ(codes[i].out, quiet[i].out) << what;
        EXPECT_EQ(reasons[i].out, quiet[i].out) << what;
    }
}

}  // namespace

TEST(Failures, EveryGroupInEveryMode) {
    const std::string dir = makeTempSubdir("failures");
    makeFile(dir, "a.txt", "hello, packed world");
    makeFile(dir, "empty.txt", "");
    makeFile(dir, "bad.b64", "abcde");
    makeFile(dir, "bad.zip", std::string("PK\x03\x04 this is no archive", 26));
    makeFile(dir, "s.ini", "top = 1\r\n[database]\r\nhost = db1\r\n");
    makeFile(dir, "zero.ini", std::string("\0\0\0", 3));
    makeFile(dir, "u16.ini", std::string("\xFF\xFEn\0a\0m\0e\0=\0A\0l\0i\0c\0e\0", 22));
    CreateDirectoryA(joinPath(dir, "sub").c_str(), nullptr);
    SocketLayer sockets;
    int refusedPort = 0;
    batkit::win32::Socket(listenOnLoopback(1, refusedPort)).reset();  // a port where nothing listens now
    const std::wstring refused = L"http://127.0.0.1:" + std::to_wstring(refusedPort);
    // One answer for each run in each of the four modes.
    const auto answers = [](size_t runs, const std::string& reply) {
        return std::vector<Conversation>(4 * runs, Conversation{{{0, reply}}});
    };
    LoopbackServer missing(answers(1, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"));
    LoopbackServer body(answers(1, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    const std::wstring missingUrl = L"http://127.0.0.1:" + std::to_wstring(missing.port()) + L"/x";
    const std::wstring bodyUrl = L"http://127.0.0.1:" + std::to_wstring(body.port()) + L"/y";

    expectFailures(
        {
            // The front end: what no command can use.
            {L"", 1, "batkit: no command given"},
            {L"md5 a.txt", 1, "batkit: \"md5\" is no command"},
            {L"/nosuch", 1, "batkit /nosuch: unknown command"},
            {L"/left abc", 1, "batkit /left: missing argument count (usage: /left text count)"},
            {L"/md5 C:\\my files\\a.txt", 1, "batkit /md5: too many arguments: \"files\\a.txt\""},
            {L"/help nosuch", 1, "batkit /help: \"nosuch\" is no command"},
            // Numbers and formats.
            {L"/sleep 2s", 1, "batkit /sleep: \"2s\" is not a whole number (read as 2)"},
            {L"/left abc 99999999999", 1, "batkit /left: \"99999999999\" is out of range"},
            {L"/now YYYY-MM-DD", 1, "batkit /now: \"YYYY-MM-DD\" has YY, which is text"},
            {L"/now yyyy 0 local", 1, "batkit /now: \"local\" is not utc"},
            // Files: what the file rules do not cover, and a name the code
            // page lacks (shown as ?, never a look-alike).
            {L"/sha256 \"\u03b1\u03b2\u03b3.txt\"", 2, "batkit /sha256: cannot open \"???.txt\": "},
            {L"/base64encode empty.txt out.txt", 5, "batkit /base64encode: cannot open \"empty.txt\": it is empty"},
            {L"/base64decode bad.b64 out.bin", 5, "batkit /base64decode: \"bad.b64\" is no Base64 text"},
            {L"/aesencode a.txt a.txt pw", 1, "batkit /aesencode: the output \"a.txt\" is the input file"},
            {L"/unlzma a.txt out.bin", 5, "batkit /unlzma: \"a.txt\" is "},
            // Text the code page cannot hold: read and shown as ?, never as a look-alike.
            {L"/getfilename \"C:\\x\\\u03b1\u03b2\u03b3.txt\"", 1,
             "batkit /getfilename: argument 1 holds characters the ANSI code page lacks; they were read as ?"},
            {L"/uppercase \"\uff41\uff42\"", 1, "batkit /uppercase: argument 1 holds characters"},
            {L"/aesencode a.txt enc.bin \"pa\u03c3\u03c3\"", 1, "batkit /aesencode: argument 3 holds characters"},
            // Archives: the empty archive of a missing source is still made.
            {L"/zip missing-source made.zip", 2, "batkit /zip: cannot open \"missing-source\""},
            {L"/unzip bad.zip dest", 5, "batkit /unzip: \"bad.zip\" is no zip archive"},
            {L"/unzip bad.zip \"\"", 1, "batkit /unzip: no target folder was given"},
            // Preference files: groups, UTF-16 and zero bytes.
            {L"/readpreferencevalue s.ini port database", 2,
             "batkit /readpreferencevalue: no key \"port\" in group \"database\" of \"s.ini\""},
            {L"/readpreferencevalue s.ini host nosuchgroup", 2,
             "batkit /readpreferencevalue: no group \"nosuchgroup\" in \"s.ini\"\r\n"},
            {L"/readpreferencevalue u16.ini color", 2, "batkit /readpreferencevalue: no key \"color\" before the first"},
            {L"/readpreferencevalue zero.ini k", 5, "batkit /readpreferencevalue: \"zero.ini\" holds zero bytes"},
            {L"/writepreferencevalue s.ini \"a=b\" v", 1, "batkit /writepreferencevalue: refused"},
            {L"/writepreferencevalue zero.ini k v", 5, "batkit /writepreferencevalue: \"zero.ini\" holds zero bytes"},
            {L"/writepreferencevalue no\\such\\s.ini k v", 2, "batkit /writepreferencevalue: cannot write"},
            // Downloads.
            {L"/download ftp://host/x out.bin", 1, "batkit /download: \"ftp://host/x\" is no http"},
            {L"/download " + bodyUrl + L" out.bin abc", 1, "batkit /download: \"abc\" is no SHA-256"},
            {L"/download " + refused + L"/x out.bin", 4, "batkit /download: cannot connect to 127.0.0.1:"},
            {L"/download " + missingUrl + L" out.bin", 4, "batkit /download: HTTP status 404 from http://127.0.0.1:"},
            {L"/download " + bodyUrl + L" out.bin " + std::wstring(64, L'0'), 5,
             "batkit /download: the SHA-256 of the body is "},
            // System facts and utilities.
            {L"/getspecialfolder nosuch", 1, "batkit /getspecialfolder: \"nosuch\" is no special folder"},
            {L"/tempfile no\\such\\folder", 2, "batkit /tempfile: cannot create a file in \"no\\such\\folder\""},
            {L"/play a.txt", 5, "batkit /play: \"a.txt\" is no wave file"},
            // Windows.
            {L"/closewindow \"no window has this title 4711\"", 2, "batkit /closewindow: no window has the title"},
            // Console input: a closed pipe has no line left, and no key can come without a console.
            {L"/input", 2, "batkit /input: the input has ended"},
            {L"/maskedinput", 1, "batkit /maskedinput: standard input is no console"},
        },
        dir);
    // The archive of a missing source exists in every mode, as it did before.
    EXPECT_TRUE(fileExists(joinPath(dir, "made.zip")));
    // Only the verified download's digest failed: nothing was stored.
    EXPECT_FALSE(fileExists(joinPath(dir, "out.bin")));
}

TEST(Failures, AResultTheCodePageCannotHoldIsReported) {
    // The new file's name lies in a folder whose name the code page lacks:
    // the result shows it with "?", as always, and says so when asked.
    const std::string dir = makeTempSubdir("lost");
    ASSERT_TRUE(CreateDirectoryW((widen(dir) + L"\\\u03b1\u03b2\u03b3").c_str(), nullptr));
    RunOptions quiet;
    quiet.workDir = dir;
    const RunResult plain = runWide(L"/tempfile \u03b1\u03b2\u03b3", quiet);
    expectQuiet(plain);
    EXPECT_NE(plain.out.find("???\\"), std::string::npos) << plain.out;
    const RunResult told = runWide(L"/tempfile \u03b1\u03b2\u03b3", inMode(dir, "2"));
    EXPECT_EQ(told.exitCode, 3u);
    EXPECT_EQ(told.err, "batkit /tempfile: the result holds characters the ANSI code page lacks; they are shown as ?\r\n");
    EXPECT_NE(told.out.find("???\\"), std::string::npos) << told.out;
}

TEST(Failures, PartialWorkIsFinishedAndThenReported) {
    // /zip leaves out a file it cannot read and packs the rest; the code
    // says something was left out.
    const std::string dir = makeTempSubdir("partial");
    const std::string tree = joinPath(dir, "tree");
    CreateDirectoryA(tree.c_str(), nullptr);
    makeFile(tree, "kept.txt", "kept");
    const std::string held = makeFile(tree, "held.txt", "held");
    HeldFile hold(held, "r", "-");
    ASSERT_TRUE(hold.held());
    const RunResult r = run({"/zip", "tree", "tree.zip"}, inMode(dir, "2"));
    EXPECT_EQ(r.exitCode, 3u);
    EXPECT_EQ(r.err.rfind("batkit /zip: left out 1 file it could not read (\"held.txt\"): ", 0), 0u) << r.err;
    const RunResult listed = run({"/unzip", "tree.zip", "out"}, inMode(dir, "2"));
    EXPECT_EQ(listed.exitCode, 0u) << listed.err;
    EXPECT_EQ(readFile(joinPath(dir, "out\\kept.txt")), "kept");
    EXPECT_FALSE(fileExists(joinPath(dir, "out\\held.txt")));
}

TEST(Failures, SuccessIsSilentInEveryMode) {
    const std::string dir = makeTempSubdir("success");
    makeFile(dir, "a.txt", "abc");
    makeFile(dir, "s.ini", "[database]\r\nhost = db1\r\nempty =\r\n");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"/strlen abc", "3"},
        {"/md5 a.txt", "900150983cd24fb0d6963f7d28e17f72"},
        {"/readpreferencevalue s.ini host database", "db1"},
        {"/readpreferencevalue s.ini empty database", ""},  // an empty value is found, not missing
        {"/now \"\" \"\" UTC", ""},
        {"/trim \"  hi  \"", "hi"},
        {"/help md5", "/md5 file\r\nThe MD5 of a file's bytes in hexadecimal."},
    };
    std::vector<std::string> tails;
    for (const auto& row : rows) tails.push_back(row.first);
    const std::vector<RunResult> results = runMany(tails, inMode(dir, "2"));
    for (size_t i = 0; i < rows.size(); ++i) {
        expectQuiet(results[i], rows[i].first);
        if (rows[i].first.rfind("/now", 0) != 0) EXPECT_EQ(results[i].out, rows[i].second) << rows[i].first;
    }
}

TEST(Failures, HelpListsTheTableAndExplainsOneCommand) {
    const RunResult all = runRaw("/help");
    expectQuiet(all);
    std::vector<std::string> lines;
    for (size_t at = 0; at <= all.out.size();) {
        const size_t end = all.out.find("\r\n", at);
        lines.push_back(all.out.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), std::size(testdata::kCommandList));
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& command = testdata::kCommandList[i];
        std::string usage(command.name);
        if (!command.arguments.empty()) usage += " " + std::string(command.arguments);
        EXPECT_EQ(lines[i], usage);
    }
    EXPECT_NE(all.out.substr(all.out.size() - 2), "\r\n");  // no line end after the last
    const RunResult question = runRaw("/?");
    expectQuiet(question);
    EXPECT_EQ(question.out, all.out);
    expectOutputs({
        {"/help md5", "/md5 file\r\nThe MD5 of a file's bytes in hexadecimal."},
        {"/help /MD5", "/md5 file\r\nThe MD5 of a file's bytes in hexadecimal."},
        {"/HELP \" Left \"", "/left text count\r\nThe first count characters of text."},
        {"/? /download", "/download url file [sha256]\r\nFetches an http or https URL into a file; prints the number "
                         "of bytes stored."},
        {"/help nosuch", ""},
    });
}

TEST(Failures, AReadErrorInTheMiddleIsReported) {
    // A range another program has locked cuts the data short where the
    // read meets it: the fingerprint of what was read is printed as it
    // always was, and the run says why it is not the whole file's.
    const std::string dir = makeTempSubdir("locked");
    const std::string path = joinPath(dir, "locked.bin");
    ASSERT_TRUE(writeFile(path, std::string(3u << 20, 'x')));
    const batkit::win32::FileHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                                     nullptr));
    ASSERT_TRUE(file);
    OVERLAPPED at{};
    at.Offset = 2u << 20;
    ASSERT_TRUE(LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    {
        // Wine does not hold other handles' reads to the lock; Windows does.
        const batkit::win32::FileHandle other(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                          nullptr, OPEN_EXISTING, 0, nullptr));
        char byte = 0;
        DWORD got = 0;
        OVERLAPPED probe{};
        probe.Offset = at.Offset;
        if (other && ReadFile(other.get(), &byte, 1, &got, &probe) && got == 1) {
            UnlockFileEx(file.get(), 0, 1, 0, &at);
            GTEST_SKIP() << "this system does not refuse reads of a range another handle has locked";
        }
    }
    const RunResult quiet = run({"/md5", "locked.bin"}, inMode(dir, nullptr));
    const RunResult r = run({"/md5", "locked.bin"}, inMode(dir, "2"));
    expectQuiet(quiet);
    EXPECT_EQ(r.out, quiet.out);
    EXPECT_EQ(r.out.size(), 32u);
    EXPECT_EQ(r.exitCode, 3u) << r.err;
    EXPECT_EQ(r.err.rfind("batkit /md5: cannot read \"locked.bin\": ", 0), 0u) << r.err;
    UnlockFileEx(file.get(), 0, 1, 0, &at);
}
