// /readpreferencevalue and /writepreferencevalue through batkit.exe on
// files no settings editor would write: 100 MB of binary garbage, one line
// without any line end, NUL bytes throughout (read as nothing and never
// written: most likely UTF-16 without its mark), files that may only be
// read, files of 1 and 2.1 GB, and keys and values that would smuggle in
// lines. Reads answer, a file that must stay as it is keeps every byte, and
// no run prints a message or ends with another exit code than 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "e2e/harness.h"


using namespace e2e;

namespace {

std::string garbage(size_t n, uint64_t seed) {
    std::string s(n, '\0');
    uint64_t x = seed;
    for (size_t i = 0; i + 8 <= n; i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        memcpy(&s[i], &x, 8);
    }
    return s;
}

}  // namespace

TEST(PreferencesHostile, GarbageIsReadAndLeftAlone) {
    const std::string dir = makeTempSubdir("hostile_prefs");
    const std::string head = "key = found\r\n";
    // Binary garbage without zero bytes (with them, a file is left alone).
    std::string binary = garbage(100u << 20, 0x9E3779B97F4A7C15ull);
    for (char& c : binary)
        if (c == '\0') c = '\x01';
    const std::string huge = head + binary;
    const std::string longValue = garbage(1 << 20, 7);
    std::string printable = longValue;  // one line: no CR, LF, NUL, blank at either end
    for (char& c : printable) c = char('!' + (static_cast<unsigned char>(c) % 90));
    struct File {
        const char* name;
        std::string content;
        std::string key, value;  // a read of key answers value
    };
    const std::vector<File> files = {
        {"garbage.ini", huge, "key", "found"},
        {"noend.ini", "k = value without a line end", "k", "value without a line end"},
        {"noend-long.ini", "k = " + printable, "k", printable},
        {"zeros.ini", std::string(1 << 20, '\0'), "k", ""},
        {"zeros-key.ini", std::string(4096, '\0') + "\r\nk = after the zeros\r\n" + std::string(4096, '\0'), "k", ""},
        {"one-zero.ini", std::string("k = 1\r\n\0", 8), "k", ""},
        {"zeros-lookup.ini", std::string(3, '\0') + " = zeros\r\n", std::string(), ""},
    };
    std::vector<std::string> paths, tails;
    for (const File& f : files) {
        paths.push_back(joinPath(dir, f.name));
        ASSERT_TRUE(writeFile(paths.back(), f.content)) << f.name;
        tails.push_back(quoteArgs({"/readpreferencevalue", paths.back(), f.key}));
        tails.push_back(quoteArgs({"/readpreferencevalue", paths.back(), "absent"}));
    }
    RunOptions slow;
    slow.timeoutMs = 120000;
    const std::vector<RunResult> reads = runMany(tails, slow);
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].name);
        expectQuiet(reads[2 * i]);
        expectQuiet(reads[2 * i + 1]);
        EXPECT_TRUE(reads[2 * i].out == files[i].value) << reads[2 * i].out.size() << " bytes";
        EXPECT_TRUE(readFile(paths[i]) == files[i].content);
    }

    // A write to each of them while it may only be read: every byte stays.
    std::vector<std::string> writes;
    {
        std::vector<std::unique_ptr<ReadOnlyHold>> holds;
        for (const std::string& p : paths) {
            holds.push_back(std::make_unique<ReadOnlyHold>(p));
            ASSERT_TRUE(holds.back()->held());
            writes.push_back(quoteArgs({"/writepreferencevalue", p, "key", "changed"}));
        }
        for (const RunResult& r : runMany(writes, slow)) expectQuiet(r);
    }
    for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(readFile(paths[i]) == files[i].content) << files[i].name;

    // Written for real, the garbage file takes the key and still answers;
    // the files with zero bytes keep every byte.
    std::vector<std::string> real;
    for (const std::string& p : paths) real.push_back(quoteArgs({"/writepreferencevalue", p, "fresh", "new value"}));
    for (const RunResult& r : runMany(real, slow)) expectQuiet(r);
    for (size_t i = 1; i < files.size(); ++i)
        if (files[i].content.find('\0') != std::string::npos)
            EXPECT_TRUE(readFile(paths[i]) == files[i].content) << files[i].name;
    const std::vector<RunResult> again = runMany({quoteArgs({"/readpreferencevalue", paths[0], "fresh"}),
                                                  quoteArgs({"/readpreferencevalue", paths[0], "KEY"})},
                                                 slow);
    EXPECT_EQ(again[0].out, "new value");
    EXPECT_EQ(again[1].out, "found");
}

TEST(PreferencesHostile, ReadOnlyAttributeAloneKeepsTheBytes) {
    // Nobody holds the file: only its attribute says it must stay, also for
    // a process that the platform would let write it (as Wine run as root).
    const std::string dir = makeTempSubdir("readonly_prefs");
    const std::string path = joinPath(dir, "ro.ini");
    const std::string content = "k=1\n\n[g]\nx = 2\n";
    ASSERT_TRUE(writeFile(path, content));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::vector<RunResult> r = runMany({quoteArgs({"/writepreferencevalue", path, "k", "2"}),
                                              quoteArgs({"/writepreferencevalue", path, "new", "3"}),
                                              quoteArgs({"/readpreferencevalue", path, "k"})});
    for (const RunResult& x : r) expectQuiet(x);
    EXPECT_EQ(r[2].out, "1");
    EXPECT_EQ(readFile(path), content);
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(PreferencesHostile, HugeFilesEndQuietly) {
    const std::string dir = makeTempSubdir("huge_prefs");
    const std::string head = "k = 1\r\n", tail = "\r\n[g]\r\nx = 2\r\n";
    RunOptions slow;
    slow.timeoutMs = 180000;

    // 2.1 GB is more than the 32-bit process has room for: the read answers
    // nothing and the write writes nothing; the file stays as it was.
    const uint64_t tooBig = 2100000000;
    const std::string big = joinPath(dir, "big.ini");
    ASSERT_TRUE(makeLargeFile(big, head, tooBig, tail));
    const std::vector<RunResult> refused = runMany({quoteArgs({"/readpreferencevalue", big, "k"}),
                                                    quoteArgs({"/writepreferencevalue", big, "k", "changed"})},
                                                   slow);
    for (const RunResult& r : refused) {
        expectQuiet(r);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(isLargeFile(big, head, tooBig, tail));
    DeleteFileA(big.c_str());

    // 1 GB fits once but not twice: the write goes through (the fill bytes
    // are one key line, rewritten in normal form) and the file reads back.
    const uint64_t size = 1000000000;
    const std::string large = joinPath(dir, "large.ini");
    ASSERT_TRUE(makeLargeFile(large, head, size, tail, 'x'));
    const RunResult written = runRaw(quoteArgs({"/writepreferencevalue", large, "new", "v"}), slow);
    expectQuiet(written);
    const std::string newTail = " = \r\nnew = v\r\n[g]\r\nx = 2\r\n";
    EXPECT_TRUE(isLargeFile(large, head, size - tail.size() + newTail.size(), newTail, 'x'));
    EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{});
    const std::vector<RunResult> reads =
        runMany({quoteArgs({"/readpreferencevalue", large, "NEW"}), quoteArgs({"/readpreferencevalue", large, "k"})},
                slow);
    for (const RunResult& r : reads) expectQuiet(r);
    EXPECT_EQ(reads[0].out, "v");
    EXPECT_EQ(reads[1].out, "1");
    DeleteFileA(large.c_str());

    // A UTF-8 file of 1.2 GB is held, but converting its one value needs a
    // second copy that does not fit: the failed allocation is not caught
    // where it happens, and still the run ends quietly with nothing printed.
    const uint64_t utf8Size = 1200000000;
    const std::string utf8 = joinPath(dir, "utf8.ini"), utf8Head = "\xEF\xBB\xBFk = ";
    ASSERT_TRUE(makeLargeFile(utf8, utf8Head, utf8Size, "\r\n"));
    const RunResult converted = runRaw(quoteArgs({"/readpreferencevalue", utf8, "k"}), slow);
    expectQuiet(converted);
    EXPECT_EQ(converted.out, "");
    EXPECT_TRUE(isLargeFile(utf8, utf8Head, utf8Size, "\r\n"));
    DeleteFileA(utf8.c_str());
}

TEST(PreferencesHostile, KeysAndValuesThatWouldAddLinesWriteNothing) {
    const std::string dir = makeTempSubdir("inject_prefs");
    // Odd spacing, a blank line and text after "]": any rewrite would show.
    const std::string content = "k=1\n\n  ;note\n[g] tail\nadmin=0\n";
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"k", "x\r\nadmin = 1"}, {"k", "x\radmin = 1"}, {"k", "x\nadmin = 1"}, {"k\r\nadmin", "1"},
        {"admin\n", "1"},        {"a=dmin", "1"},       {"", "1"},              {"[g]", "1"},
        {";k", "1"},              {" admin", "1"},       {"admin\t", "1"},      {"\xEF\xBB\xBF" "admin", "1"},
    };
    std::vector<std::string> files, writes;
    for (size_t i = 0; i < refused.size(); ++i) {
        files.push_back(joinPath(dir, "p" + std::to_string(i) + ".ini"));
        ASSERT_TRUE(writeFile(files[i], content));
        writes.push_back(quoteArgs({"/writepreferencevalue", files[i], refused[i].first, refused[i].second}));
        // Twice: a refused key must not add a line on every write either.
        writes.push_back(writes.back());
        writes.push_back(
            quoteArgs({"/writepreferencevalue", joinPath(dir, "new" + std::to_string(i) + ".ini"), refused[i].first,
                       refused[i].second}));
    }
    for (const RunResult& r : runMany(writes)) {
        expectQuiet(r);
        EXPECT_EQ(r.out, "");
    }
    std::vector<std::string> reads;
    for (size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(readFile(files[i]), content);
        EXPECT_FALSE(fileExists(joinPath(dir, "new" + std::to_string(i) + ".ini")));
        reads.push_back(quoteArgs({"/readpreferencevalue", files[i], "admin"}));
    }
    for (const RunResult& r : runMany(reads)) EXPECT_EQ(r.out, "");
}

// A write ended from outside at any moment (Ctrl+C, taskkill, a log-off)
// leaves the old file or the new one, never a mix, and nothing beside it;
// the next writer is not held up by the lock the ended one held.
TEST(PreferencesHostile, KilledWritesLeaveTheOldFileOrTheNew) {
    const std::string dir = makeTempSubdir("killed_prefs");
    std::string old;
    old.reserve(48u << 20);
    char line[64];
    for (int i = 0; old.size() < (40u << 20); ++i) {
        std::snprintf(line, sizeof line, "k%07d = value%07d\r\n", i, i);
        old += line;
    }
    old += "[tail]\r\nlast = 1\r\n";
    const std::string path = joinPath(dir, "big.ini");
    ASSERT_TRUE(writeFile(path, old));
    RunOptions slow;
    slow.timeoutMs = 120000;
    const std::vector<std::string> write = {"/writepreferencevalue", path, "added", "new value"};
    expectQuiet(run(write, slow));
    const std::string written = readFile(path);
    ASSERT_NE(written, old);
    ASSERT_NE(written.find("added = new value"), std::string::npos);

    int sawOld = 0, sawNew = 0;
    for (DWORD delayMs : {0u, 20u, 60u, 120u, 250u, 400u, 700u, 1000u, 1500u}) {
        ASSERT_TRUE(writeFile(path, old));
        const StartedProcess writer = startProcess("\"" + batkitPath() + "\" " + quoteArgs(write));
        ASSERT_TRUE(writer);
        Sleep(delayMs);
        TerminateProcess(writer.process.get(), 1);
        WaitForSingleObject(writer.process.get(), 30000);
        const std::string now = readFile(path);
        const bool isOld = now == old, isNew = now == written;
        EXPECT_TRUE(isOld || isNew) << "killed after " << delayMs << " ms: " << now.size() << " bytes";
        sawOld += isOld;
        sawNew += isNew;
        // A temporary file still there a second after the writer ended is
        // one left behind. One seen only at once may be the system still
        // closing the ended process's handles (seen once, under load, under
        // Wine), which removes the file it had marked for deletion.
        std::set<std::string> names = listing(dir);
        for (int waited = 0; names.size() > 1 && waited < 1000; waited += 50) {
            Sleep(50);
            names = listing(dir);
        }
        EXPECT_EQ(names, std::set<std::string>{"big.ini"}) << "killed after " << delayMs << " ms";
    }
    EXPECT_GT(sawOld, 0);  // some runs were ended before the new file was in place
    // The lock of an ended writer passes on: a write now goes through at once.
    ASSERT_TRUE(writeFile(path, old));
    const RunResult after = run(write, slow);
    expectQuiet(after);
    EXPECT_LT(after.elapsedMs, 20000u);
    EXPECT_TRUE(readFile(path) == written);
}
