// /readpreferencevalue and /writepreferencevalue through batkit.exe on
// files no settings editor would write: 100 MB of binary garbage, one line
// without any line end, NUL bytes throughout, and files that may only be
// read. Reads answer, and a file that must stay as it is keeps every byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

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

// Makes the file read-only and holds it open for reading as well, since a
// privileged process under some platforms writes read-only files anyway.
struct ReadOnlyHold {
    explicit ReadOnlyHold(const std::string& path) : path_(path) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        handle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
    ~ReadOnlyHold() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
        SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    HANDLE handle;
    std::string path_;
};

void expectQuiet(const RunResult& r) {
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_FALSE(r.timedOut);
}

}  // namespace

TEST(PreferencesHostile, GarbageIsReadAndLeftAlone) {
    const std::string dir = makeTempSubdir("hostile_prefs");
    const std::string head = "key = found\r\n";
    const std::string huge = head + garbage(100u << 20, 0x9E3779B97F4A7C15ull);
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
        {"zeros-key.ini", std::string(4096, '\0') + "\r\nk = after the zeros\r\n" + std::string(4096, '\0'), "k",
         "after the zeros"},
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
            ASSERT_NE(holds.back()->handle, INVALID_HANDLE_VALUE);
            writes.push_back(quoteArgs({"/writepreferencevalue", p, "key", "changed"}));
        }
        for (const RunResult& r : runMany(writes, slow)) expectQuiet(r);
    }
    for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(readFile(paths[i]) == files[i].content) << files[i].name;

    // Written for real, the garbage file takes the key and still answers.
    const std::vector<RunResult> rewritten =
        runMany({quoteArgs({"/writepreferencevalue", paths[0], "fresh", "new value"})}, slow);
    expectQuiet(rewritten[0]);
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
