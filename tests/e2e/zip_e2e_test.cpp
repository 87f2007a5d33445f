// /zip and /unzip through batkit.exe: round trips of a whole tree, the ways
// of opening an archive, and the archive bytes as the zip format lays them
// out (read here by a small central-directory reader of the test's own).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>

#include "e2e/harness.h"
#include "win32/handle.h"

using namespace e2e;

namespace {

struct Entry {
    std::string name;
    uint16_t flags = 0, method = 0;
    uint32_t compressedSize = 0, size = 0, attributes = 0, localOffset = 0;
};

// Reads a little-endian number of up to four bytes: the bytes 34 12 give 0x1234. The position is
// not checked, so the caller must know that the bytes are there.
uint32_t le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    // The cast to uint8_t matters: a plain char of 0xE9 can be negative and would fill the upper
    // bits with ones.
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(s[at + i]);
    return v;
}

// The entries of the central directory, or nothing when no end record.
std::vector<Entry> centralDirectory(const std::string& zip) {
    std::vector<Entry> entries;
    const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + 22 > zip.size()) return entries;
    // Offsets count from the start of the archive part (leading data allowed).
    const size_t cdSize = le(zip, end + 12, 4);
    size_t at = end - cdSize;
    for (uint32_t n = le(zip, end + 10, 2); n > 0 && at + 46 <= end; --n) {
        if (zip.compare(at, 4, "PK\x01\x02", 4) != 0) break;
        Entry e;
        e.flags = uint16_t(le(zip, at + 8, 2));
        e.method = uint16_t(le(zip, at + 10, 2));
        e.compressedSize = le(zip, at + 20, 4);
        e.size = le(zip, at + 24, 4);
        e.attributes = le(zip, at + 38, 4);
        e.localOffset = le(zip, at + 42, 4);
        const size_t nameLen = le(zip, at + 28, 2);
        e.name = zip.substr(at + 46, nameLen);
        entries.push_back(e);
        at += 46 + nameLen + le(zip, at + 30, 2) + le(zip, at + 32, 2);
    }
    return entries;
}

// An entry's local header and data, as they lie in the archive.
std::string entryBytes(const std::string& zip, const Entry& e) {
    if (e.localOffset + 30 > zip.size()) return {};
    return zip.substr(e.localOffset, 30 + le(zip, e.localOffset + 26, 2) + le(zip, e.localOffset + 28, 2) +
                                         e.compressedSize);
}

// Order and repeated names are kept. The append tests depend on both, as adding a file again gives
// a second entry of the same name.
std::vector<std::string> names(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const Entry& e : entries) out.push_back(e.name);
    return out;
}

void setLocalTime(const std::string& path, SYSTEMTIME local) {
    SYSTEMTIME utc;
    FILETIME ft;
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &ft));
    const batkit::win32::FileHandle h(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(h) << path;
    ASSERT_TRUE(SetFileTime(h.get(), nullptr, nullptr, &ft));
}

// The way back from setLocalTime, through the same kind of time zone conversion, so that summer
// and winter dates both come back as they were given. For a file that is not there the zeroed data
// gives a date in 1601, which matches no expected time.
SYSTEMTIME localTimeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    SYSTEMTIME utc{}, local{};
    GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d);
    FileTimeToSystemTime(&d.ftLastWriteTime, &utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    return local;
}

// Comparing text leaves out milliseconds and the day of the week, which at() does not fill in, and
// makes a failure readable.
std::string show(const SYSTEMTIME& t) {
    char buf[64];
    snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
             t.wSecond);
    return buf;
}

// The arguments run from year to second; everything else stays zero.
SYSTEMTIME at(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s) {
    SYSTEMTIME t{};
    t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi, t.wSecond = s;
    return t;
}

// Gives INVALID_FILE_ATTRIBUTES when the path does not exist, a value with every bit set, so it
// must be ruled out before a single bit is tested.
DWORD attributesOf(const std::string& path) { return GetFileAttributesA(path.c_str()); }

// Makes the same bytes on every run. Every seventh byte comes from a simple number generator, and
// the others run through the letters a to m, so the data compresses in part but is not trivial.
// The multiplication may overflow, which is well defined for uint32_t.
std::string patterned(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245 + 12345;
        s[i] = char((i % 7 == 0) ? (x >> 16) : 'a' + i % 13);
    }
    return s;
}

// The end record of an archive without entries: the signature and 18 zero bytes. The length has to
// be given, since a string made from the literal alone would stop at the first zero.
const std::string kEmptyRecord("PK\x05\x06\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 22);

}  // namespace

TEST(Zip, TreeRoundTripKeepsContentsNamesTimesAndAttributes) {
    const std::string src = makeTempSubdir("tree");
    const std::string out = makeTempSubdir("out");
    const std::string zip = joinPath(makeTempSubdir("arc"), "t.zip");
    ASSERT_TRUE(CreateDirectoryA(joinPath(src, "sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(joinPath(src, "sub\\inner").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(joinPath(src, "empty").c_str(), nullptr));
    struct File {
        std::string name, data;
        DWORD extra;  // attributes set after writing
        SYSTEMTIME time, expected;
    };
    const std::vector<File> files = {
        {"a.txt", "alpha\r\n", 0, at(2021, 3, 4, 5, 6, 7), at(2021, 3, 4, 5, 6, 6)},
        {"sub\\empty.txt", "", 0, at(2019, 12, 31, 23, 59, 58), at(2019, 12, 31, 23, 59, 58)},
        {"sub\\inner\\big.bin", patterned(5 * 102400 + 17), 0, at(2040, 7, 1, 8, 0, 1), at(2040, 7, 1, 8, 0, 0)},
        {"ro.txt", "read only", FILE_ATTRIBUTE_READONLY, at(2010, 1, 2, 3, 4, 5), at(2010, 1, 2, 3, 4, 4)},
        {"hid.txt", "hidden", FILE_ATTRIBUTE_HIDDEN, at(2010, 1, 2, 3, 4, 6), at(2010, 1, 2, 3, 4, 6)},
        {"caf\xE9.txt", "e acute", 0, at(1975, 5, 5, 5, 5, 5), at(1980, 1, 1, 0, 0, 0)},
    };
    for (const File& f : files) {
        const std::string p = joinPath(src, f.name);
        ASSERT_TRUE(writeFile(p, f.data)) << p;
        setLocalTime(p, f.time);
        if (f.extra) ASSERT_TRUE(SetFileAttributesA(p.c_str(), attributesOf(p) | f.extra));
    }

    const auto runs = runMany({quoteArgs({"/zip", src, zip})});
    EXPECT_EQ(runs[0].out, "");
    const std::vector<Entry> entries = centralDirectory(readFile(zip));
    ASSERT_EQ(entries.size(), 9u);
    // Folder entries first, stored, named with a trailing "/" and marked by
    // 0x10 too; "/" between levels, never "\\".
    size_t folders = 0;
    while (folders < entries.size() && (entries[folders].attributes & FILE_ATTRIBUTE_DIRECTORY)) ++folders;
    EXPECT_EQ(folders, 3u);
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        EXPECT_EQ(e.method, i < folders ? 0 : 8) << e.name;
        EXPECT_EQ(e.flags & 0x0001, 0) << e.name;  // not encrypted
        // Flagged UTF-8 exactly when the name has a byte above 0x7F.
        const bool high = std::any_of(e.name.begin(), e.name.end(), [](char c) { return uint8_t(c) > 0x7F; });
        EXPECT_EQ((e.flags & 0x0800) != 0, high) << e.name;
        EXPECT_EQ(e.name.back() == '/', i < folders) << e.name;
        EXPECT_EQ(e.name.find('\\'), std::string::npos) << e.name;
    }
    const auto listed = names(entries);
    for (const char* n : {"sub/", "sub/inner/", "empty/", "sub/inner/big.bin", "caf\xC3\xA9.txt"})
        EXPECT_NE(std::find(listed.begin(), listed.end(), n), listed.end()) << n;
    const auto sub = std::find(listed.begin(), listed.end(), "sub/");
    const auto inner = std::find(listed.begin(), listed.end(), "sub/inner/");
    EXPECT_LT(sub, inner);  // depth first: a folder before what it holds

    runMany({quoteArgs({"/unzip", zip, out})});
    for (const File& f : files) {
        const std::string from = joinPath(src, f.name), to = joinPath(out, f.name);
        EXPECT_EQ(readFile(to), f.data) << f.name;
        EXPECT_EQ(attributesOf(to), attributesOf(from)) << f.name;
        EXPECT_EQ(show(localTimeOf(to)), show(f.expected)) << f.name;
    }
    for (const char* d : {"sub", "sub\\inner", "empty"}) {
        const DWORD a = attributesOf(joinPath(out, d));
        EXPECT_TRUE(a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) << d;
    }

    // Extracting again replaces the files but leaves a read-only one alone.
    const std::string ro = joinPath(out, "ro.txt");
    SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_NORMAL);
    writeFile(ro, "changed");
    SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY);
    writeFile(joinPath(out, "a.txt"), "changed too, and longer than before");
    runMany({quoteArgs({"/unzip", zip, out})});
    EXPECT_EQ(readFile(ro), "changed");
    EXPECT_EQ(readFile(joinPath(out, "a.txt")), "alpha\r\n");
    EXPECT_EQ(readFile(joinPath(out, "hid.txt")), "hidden");
}

TEST(Zip, SingleFileAndTheWaysOfOpeningTheArchive) {
    const std::string dir = makeTempSubdir("single");
    const std::string report = joinPath(dir, "report.txt");
    ASSERT_TRUE(writeFile(report, "report body"));
    const std::string twice = joinPath(dir, "twice.zip");
    const std::string fresh = joinPath(dir, "fresh.zip");
    const std::string program = joinPath(dir, "program.exe");
    // The leading bytes contain the signature of an end record, followed by enough bytes to look
    // like a whole one, so the signature alone must not be taken for an archive.
    const std::string lead = "MZ leading bytes PK\x05\x06 that are no archive" + std::string(100, '\x90');
    ASSERT_TRUE(writeFile(program, lead));
    const std::string emptyArchive = joinPath(dir, "empty.zip");
    ASSERT_TRUE(writeFile(emptyArchive, kEmptyRecord));
    const std::string emptyFile = joinPath(dir, "zero.zip");
    // A file of zero bytes is a case of its own: it exists but holds no end record, unlike the
    // archive without entries above.
    ASSERT_TRUE(writeFile(emptyFile, ""));
    const std::string nothing = joinPath(dir, "nothing.zip");

    // The six runs of this batch write to six different archives, so their order does not matter.
    runMany({quoteArgs({"/zip", report, twice}), quoteArgs({"/zip", report, program}),
             quoteArgs({"/zip", report, emptyArchive}), quoteArgs({"/zip", report, emptyFile}),
             quoteArgs({"/zip", joinPath(dir, "missing"), nothing}), quoteArgs({"/zip", "", fresh})});
    // A second batch, because the first one has to be finished before the same archive can be
    // added to.
    runMany({quoteArgs({"/zip", report, twice})});

    // Adding a file again does not replace its entry.
    EXPECT_EQ(names(centralDirectory(readFile(twice))), (std::vector<std::string>{"report.txt", "report.txt"}));
    const std::string sfx = readFile(program);
    EXPECT_EQ(sfx.substr(0, lead.size()), lead);
    EXPECT_EQ(names(centralDirectory(sfx)), std::vector<std::string>{"report.txt"});
    const std::string e = readFile(emptyArchive);
    // The old empty record stays where it was, and the new archive part follows it.
    EXPECT_EQ(e.substr(0, 22), kEmptyRecord);
    EXPECT_EQ(names(centralDirectory(e)), std::vector<std::string>{"report.txt"});
    // A file of zero bytes is not accepted as an archive and stays as it is.
    EXPECT_EQ(readFile(emptyFile), "");
    // A source that does not exist, and an empty source name, both still produce a valid archive
    // without entries.
    EXPECT_EQ(readFile(nothing), kEmptyRecord);
    EXPECT_EQ(readFile(fresh), kEmptyRecord);

    // Every one of them extracts again, leading data or not.
    std::vector<std::string> tails;
    std::vector<std::string> targets;
    for (const std::string& z : {twice, program, emptyArchive}) {
        // A folder for each archive, so that a file extracted from one cannot hide the failure of
        // another.
        targets.push_back(makeTempSubdir("x"));
        tails.push_back(quoteArgs({"/unzip", z, targets.back()}));
    }
    runMany(tails);
    for (const std::string& t : targets) EXPECT_EQ(readFile(joinPath(t, "report.txt")), "report body") << t;
}

TEST(Zip, ArchiveInsideThePackedFolderIsLeftOutAndAFileIsNeverPackedIntoItself) {
    RunOptions errors;
    errors.environment = {{"BATKIT_ERRORS", "2"}};
    const std::string src = makeTempSubdir("self");
    ASSERT_TRUE(writeFile(joinPath(src, "a.txt"), "aaaa"));
    const std::string zip = joinPath(src, "self.zip");
    const RunResult first = run({"/zip", src, zip}, errors);
    EXPECT_EQ(first.exitCode, 0u) << first.err;
    EXPECT_EQ(names(centralDirectory(readFile(zip))), std::vector<std::string>{"a.txt"});
    // Packing the folder again adds its files behind the old entries, but
    // not the archive itself, and that is no failure.
    ASSERT_TRUE(writeFile(joinPath(src, "b.txt"), "bbbb"));
    const RunResult again = run({"/zip", src, zip}, errors);
    EXPECT_EQ(again.exitCode, 0u) << again.err;
    EXPECT_EQ(names(centralDirectory(readFile(zip))), (std::vector<std::string>{"a.txt", "a.txt", "b.txt"}));
    // So does an update, which leaves each name once.
    const RunResult update = run({"/zip", src, zip, "update"}, errors);
    EXPECT_EQ(update.exitCode, 0u) << update.err;
    EXPECT_EQ(names(centralDirectory(readFile(zip))), (std::vector<std::string>{"a.txt", "b.txt"}));

    // A file packed onto itself, an archive or not, stays as it is.
    const std::string before = readFile(zip);
    const std::string plain = makeFile(src, "plain.bin", "no archive yet");
    const auto runs = runMany({quoteArgs({"/zip", zip, zip}), quoteArgs({"/zip", plain, plain}),
                               quoteArgs({"/zip", zip, zip, "update"})},
                              errors);
    for (const RunResult& r : runs) {
        EXPECT_EQ(r.exitCode, 1u) << r.err;
        EXPECT_NE(r.err.find("is the archive itself"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(readFile(zip) == before);
    EXPECT_EQ(readFile(plain), "no archive yet");
}

TEST(Unzip, FailuresLeaveNothingBehind) {
    const std::string dir = makeTempSubdir("fail");
    const std::string notZip = joinPath(dir, "not.zip");
    ASSERT_TRUE(writeFile(notZip, "plain text, no archive"));
    const std::string target = joinPath(dir, "target");
    // Four ways to fail: a file that is no archive, one that does not exist, an empty name and no
    // arguments at all. Each must stay silent and still exit with 0.
    const auto runs = runMany({quoteArgs({"/unzip", notZip, target}),
                               quoteArgs({"/unzip", joinPath(dir, "missing.zip"), target}),
                               quoteArgs({"/unzip", "", target}), quoteArgs({"/unzip"})});
    for (const auto& r : runs) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.exitCode, 0u);
    }
    // The target folder was not created beforehand, so its absence shows that extraction had not
    // even begun to prepare it.
    EXPECT_FALSE(fileExists(target));
}

namespace {

// The seed fixes the bytes, so runs are repeatable. Random bytes hardly compress, and the append
// test needs that to judge progress by the size of the archive.
std::string randomData(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = char(gen());
    return s;
}

uint32_t sizeOf(const std::vector<Entry>& entries, const std::string& name) {
    // Looks at the first entry of that name only. UINT32_MAX stands for "not there", since 0 is
    // the proper size of an empty file.
    for (const Entry& e : entries)
        if (e.name == name) return e.size;
    return UINT32_MAX;
}

}  // namespace

// Names are the real names in UTF-8, also those the ANSI code page cannot
// hold, and a tree deeper than MAX_PATH is walked to its bottom.
TEST(Zip, NamesOutsideTheCodePageAndPathsPastMaxPath) {
    const std::string src = makeTempSubdir("wide");
    const std::wstring base = L"\\\\?\\" + widen(src);
    // What an earlier run of this program left (the harness cannot remove
    // names like these) goes first.
    removeTreeWide(base);
    ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
    ASSERT_TRUE(writeFileW(base + L"\\cjk\u4e2d.txt", "cjk"));
    ASSERT_TRUE(writeFileW(base + L"\\caf\u00e9.txt", "cafe"));
    ASSERT_TRUE(writeFileW(base + L"\\plain.txt", "plain"));
    ASSERT_TRUE(CreateDirectoryW((base + L"\\\u0434\u043e\u043a").c_str(), nullptr));
    ASSERT_TRUE(writeFileW(base + L"\\\u0434\u043e\u043a\\\u20ac.txt", "euro"));
    // Six levels of 50 characters: the deepest file lies beyond MAX_PATH.
    std::wstring deep = base;
    std::string deepName;
    for (int i = 0; i < 6; ++i) {
        const std::string level = std::string(49, char('a' + i)) + std::to_string(i);
        deep += L"\\" + widen(level);
        deepName += level + "/";
        ASSERT_TRUE(CreateDirectoryW(deep.c_str(), nullptr));
    }
    ASSERT_TRUE(writeFileW(deep + L"\\bottom.txt", "at the bottom"));
    deepName += "bottom.txt";
    ASSERT_GT(src.size() + deepName.size(), size_t(MAX_PATH));

    const std::string zip = joinPath(makeTempSubdir("widezip"), "w.zip");
    runMany({quoteArgs({"/zip", src, zip})});
    const std::vector<Entry> entries = centralDirectory(readFile(zip));
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"cjk\xE4\xB8\xAD.txt", 3}, {"caf\xC3\xA9.txt", 4}, {"plain.txt", 5},
        {"\xD0\xB4\xD0\xBE\xD0\xBA/\xE2\x82\xAC.txt", 4}, {deepName, 13}};
    for (const auto& [name, size] : expected) EXPECT_EQ(sizeOf(entries, name), size) << name;
    EXPECT_EQ(entries.size(), expected.size() + 7);  // and 7 folder entries
    for (const Entry& e : entries) {
        const bool high = std::any_of(e.name.begin(), e.name.end(), [](char c) { return uint8_t(c) > 0x7F; });
        EXPECT_EQ((e.flags & 0x0800) != 0, high) << e.name;
    }

    // One file named by a path longer than MAX_PATH.
    std::string longFile = src + "\\" + deepName;
    std::replace(longFile.begin(), longFile.end(), '/', '\\');
    const std::string single = joinPath(makeTempSubdir("longzip"), "s.zip");
    runMany({quoteArgs({"/zip", longFile, single})});
    const std::vector<Entry> one = centralDirectory(readFile(single));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "bottom.txt");
    EXPECT_EQ(one[0].size, 13u);
    removeTreeWide(base);
}

// A file that another program writes is stored with its bytes; one that
// cannot be read is left out of the archive, never stored empty.
TEST(Zip, FilesInUseAreReadAndUnreadableOnesLeftOut) {
    const std::string src = makeTempSubdir("inuse");
    const std::string log = randomData(300000, 5), shut = randomData(1000, 6);
    ASSERT_TRUE(writeFile(joinPath(src, "log.txt"), log));
    ASSERT_TRUE(writeFile(joinPath(src, "shut.txt"), shut));
    ASSERT_TRUE(writeFile(joinPath(src, "plain.txt"), "plain"));
    const std::string dir = makeTempSubdir("inusezip");
    const std::string tree = joinPath(dir, "tree.zip"), alone = joinPath(dir, "alone.zip");
    // Four more that no one may read, below a folder: the reason names
    // the count, the first three as the user knows them, and why.
    ASSERT_TRUE(CreateDirectoryA(joinPath(src, "sub").c_str(), nullptr));
    std::vector<std::unique_ptr<HeldFile>> editors;
    for (const char* n : {"sub\\h1.txt", "sub\\h2.txt", "sub\\h3.txt", "sub\\h4.txt"}) {
        ASSERT_TRUE(writeFile(joinPath(src, n), "held"));
        editors.push_back(std::make_unique<HeldFile>(joinPath(src, n), "rw", "-"));
        ASSERT_TRUE(editors.back()->held());
    }
    RunOptions errors;
    errors.environment = {{"BATKIT_ERRORS", "2"}};
    std::vector<RunResult> runs;
    {
        HeldFile writer(joinPath(src, "log.txt"), "w", "rw");
        HeldFile editor(joinPath(src, "shut.txt"), "rw", "-");
        ASSERT_TRUE(writer.held());
        ASSERT_TRUE(editor.held());
        runs = runMany({quoteArgs({"/zip", src, tree}), quoteArgs({"/zip", joinPath(src, "shut.txt"), alone})}, errors);
    }
    editors.clear();
    EXPECT_EQ(runs[0].exitCode, 3u);
    EXPECT_EQ(runs[0].err.rfind("batkit /zip: left out 5 files it could not read (\"", 0), 0u) << runs[0].err;
    EXPECT_NE(runs[0].err.find("\" and 2 more): "), std::string::npos) << runs[0].err;
    EXPECT_NE(runs[0].err.find("\"sub\\h"), std::string::npos) << runs[0].err;
    EXPECT_EQ(runs[0].err.find("\\\\?\\"), std::string::npos) << runs[0].err;
    EXPECT_EQ(runs[1].exitCode, 3u);
    EXPECT_EQ(runs[1].err.rfind("batkit /zip: cannot open \"" + joinPath(src, "shut.txt") + "\": ", 0), 0u) << runs[1].err;
    const std::vector<Entry> entries = centralDirectory(readFile(tree));
    EXPECT_EQ(names(entries).size(), 3u);  // and the folder sub/
    EXPECT_EQ(sizeOf(entries, "log.txt"), log.size());
    EXPECT_EQ(sizeOf(entries, "plain.txt"), 5u);
    EXPECT_EQ(sizeOf(entries, "shut.txt"), UINT32_MAX);
    EXPECT_EQ(readFile(alone), kEmptyRecord);
    const std::string out = makeTempSubdir("inuseout");
    runMany({quoteArgs({"/unzip", tree, out})});
    EXPECT_TRUE(readFile(joinPath(out, "log.txt")) == log);
}

// Adding to an archive builds the new one beside it: a run that is killed
// halfway leaves the old archive byte for byte, and a read-only or
// unreadable archive is never touched.
TEST(Zip, AppendReplacesTheArchiveOnlyWhenComplete) {
    const std::string old = makeTempSubdir("oldtree");
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(writeFile(joinPath(old, "old" + std::to_string(i)), randomData(2u << 20, i)));
    const std::string more = makeTempSubdir("moretree");
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(writeFile(joinPath(more, "new" + std::to_string(i)), randomData(8u << 20, 10 + i)));
    const std::string dir = makeTempSubdir("append");
    const std::string zip = joinPath(dir, "a.zip"), ro = joinPath(dir, "ro.zip"), shut = joinPath(dir, "shut.zip");
    runMany({quoteArgs({"/zip", old, zip}), quoteArgs({"/zip", joinPath(old, "old0"), ro}),
             quoteArgs({"/zip", joinPath(old, "old1"), shut})});
    const std::string before = readFile(zip), roBefore = readFile(ro), shutBefore = readFile(shut);
    ASSERT_EQ(centralDirectory(before).size(), 4u);
    ASSERT_GT(before.size(), 8000000u);

    // Killed while the new entries are being written, added or updated.
    for (const char* mode : {"", "update"}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args = {"/zip", more, zip};
        if (*mode) args.push_back(mode);
        const StartedProcess pi = startProcess("\"" + batkitPath() + "\" " + quoteArgs(args));
        ASSERT_TRUE(pi);
        bool killed = false;
        for (int i = 0; i < 20000 && !killed; ++i) {
            // Half way: the new archive (beside the old one, or the old one
            // itself if it were written in place) holds some of the new data.
            std::vector<std::string> growing = folderNames(dir, "*.tmp");
            growing.push_back("a.zip");
            for (const std::string& t : growing) {
                WIN32_FILE_ATTRIBUTE_DATA d{};
                if (GetFileAttributesExA(joinPath(dir, t).c_str(), GetFileExInfoStandard, &d) &&
                    d.nFileSizeLow > before.size() + (4u << 20)) {
                    killed = TerminateProcess(pi.process.get(), 9);
                    break;
                }
            }
            if (!killed && WaitForSingleObject(pi.process.get(), 1) == WAIT_OBJECT_0) break;
        }
        WaitForSingleObject(pi.process.get(), 10000);
        ASSERT_TRUE(killed) << "the run ended before it could be killed";
        EXPECT_TRUE(readFile(zip) == before);
        // The half-built archive goes with the process.
        EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{});
    }

    // Read-only, and held by a program that shares nothing.
    ASSERT_TRUE(SetFileAttributesA(ro.c_str(), FILE_ATTRIBUTE_READONLY));
    {
        HeldFile editor(shut, "rw", "-");
        ASSERT_TRUE(editor.held());
        runMany({quoteArgs({"/zip", joinPath(old, "old2"), ro}), quoteArgs({"/zip", old, ro}),
                 quoteArgs({"/zip", old, ro, "update"}), quoteArgs({"/zip", joinPath(old, "old2"), shut}),
                 quoteArgs({"/zip", old, shut, "update"})});
    }
    EXPECT_TRUE(readFile(ro) == roBefore);
    EXPECT_TRUE(GetFileAttributesA(ro.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(readFile(shut) == shutBefore);

    // A complete run adds behind the old entries, which keep their bytes.
    runMany({quoteArgs({"/zip", more, zip})});
    const std::string after = readFile(zip);
    EXPECT_EQ(centralDirectory(after).size(), 10u);
    // The old entries' bytes up to the old central directory stay.
    const size_t oldData = le(before, before.rfind(std::string("PK\x05\x06", 4)) + 16, 4);
    EXPECT_TRUE(after.compare(0, oldData, before, 0, oldData) == 0);
    EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{});
}

// Names of any length come back whole: a twelve-level tree of Cyrillic and
// Chinese names (entry names far beyond 260 bytes) and two files whose
// names share their first 300 bytes.
TEST(Zip, LongAndDeepWideNamesComeBackWhole) {
    const std::string src = makeTempSubdir("deepwide"), out = makeTempSubdir("deepwideout");
    const std::wstring base = L"\\\\?\\" + widen(src), back = L"\\\\?\\" + widen(out);
    std::vector<std::pair<std::wstring, std::string>> files;  // relative name, contents
    std::wstring level;
    for (int i = 0; i < 12; ++i) {
        level += (i ? L"\\" : L"") + std::wstring(L"\u0443\u0440\u043e\u0432\u0435\u043d\u044c-\u4e2d\u6587\u76ee\u5f55-") +
                 std::to_wstring(i);
        ASSERT_TRUE(CreateDirectoryW((base + L"\\" + level).c_str(), nullptr));
        files.push_back({level + L"\\\u0444\u0430\u0439\u043b-\u6587\u4ef6.txt", "level " + std::to_string(i)});
    }
    const std::wstring shared = std::wstring(200, L'a') + L"\\" + std::wstring(150, L'b');
    ASSERT_TRUE(CreateDirectoryW((base + L"\\" + std::wstring(200, L'a')).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((base + L"\\" + shared).c_str(), nullptr));
    files.push_back({shared + L"\\one.txt", "one"});
    files.push_back({shared + L"\\two.txt", "two"});
    for (const auto& [name, data] : files) ASSERT_TRUE(writeFileW(base + L"\\" + name, data));

    const std::string zip = joinPath(makeTempSubdir("deepwidezip"), "d.zip");
    RunOptions errors;
    errors.environment = {{"BATKIT_ERRORS", "2"}};
    const RunResult packed = runWide(L"/zip \"" + widen(src) + L"\" \"" + widen(zip) + L"\"", errors);
    EXPECT_EQ(packed.exitCode, 0u) << packed.err;
    size_t longest = 0;
    for (const Entry& e : centralDirectory(readFile(zip))) longest = std::max(longest, e.name.size());
    EXPECT_GT(longest, 350u);
    const RunResult unpacked = runWide(L"/unzip \"" + widen(zip) + L"\" \"" + widen(out) + L"\"", errors);
    EXPECT_EQ(unpacked.exitCode, 0u) << unpacked.err;
    for (const auto& [name, data] : files) EXPECT_EQ(readFileW(back + L"\\" + name), data) << data;
    removeTreeWide(base);
    removeTreeWide(back);
}

// A file deflated in pieces has its header written again once its data is
// out; when a directory of more than the write buffer follows it, the
// directory must still land behind the data.
TEST(Zip, ALargeDirectoryBehindAFileDeflatedInPieces) {
    const std::string src = makeTempSubdir("manylong");
    const std::wstring base = L"\\\\?\\" + widen(src) + L"\\" + std::wstring(150, L'd');
    ASSERT_TRUE(CreateDirectoryW(base.c_str(), nullptr));
    for (int i = 0; i < 1200; ++i)
        ASSERT_TRUE(writeFileW(base + L"\\" + std::wstring(90, L'f') + std::to_wstring(i), std::to_string(i)));
    const std::string dir = makeTempSubdir("manylongzip");
    const std::string zip = joinPath(dir, "m.zip"), big = makeFile(dir, "big.bin", patterned(6u << 20));
    RunOptions errors;
    errors.environment = {{"BATKIT_ERRORS", "2"}};
    for (const std::string& source : {src, big}) {
        const RunResult r = run({"/zip", source, zip}, errors);
        EXPECT_EQ(r.exitCode, 0u) << r.err;
    }
    const std::string bytes = readFile(zip);
    const std::vector<Entry> entries = centralDirectory(bytes);
    ASSERT_EQ(entries.size(), 1202u);
    EXPECT_GT(le(bytes, bytes.size() - 22 + 12, 4), 256u * 1024);  // the directory's size
    const std::string out = makeTempSubdir("manylongout");
    const RunResult r = run({"/unzip", zip, out}, errors);
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_TRUE(readFile(joinPath(out, "big.bin")) == patterned(6u << 20));
    removeTreeWide(L"\\\\?\\" + widen(src));
    removeTreeWide(L"\\\\?\\" + widen(out));
}

namespace {

const Entry* entryNamed(const std::vector<Entry>& entries, const std::string& name) {
    for (const Entry& e : entries)
        if (e.name == name) return &e;
    return nullptr;
}

RunOptions errorsShown() {
    RunOptions o;
    o.environment = {{"BATKIT_ERRORS", "2"}};
    return o;
}

}  // namespace

// A tree zipped, then changed in every way an update tells apart: the new
// archive holds each old entry once, in its old place, the unchanged ones
// byte for byte, the changed ones packed anew, the removed file still
// there and the new files behind the old entries.
TEST(ZipUpdate, ChangedFilesReplaceTheirEntriesAndTheRestIsCopied) {
    const std::string src = makeTempSubdir("upd");
    ASSERT_TRUE(CreateDirectoryA(joinPath(src, "sub").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(joinPath(src, "empty").c_str(), nullptr));
    const SYSTEMTIME before = at(2022, 5, 6, 7, 8, 10), later = at(2023, 1, 2, 3, 4, 6);
    const std::vector<std::pair<std::string, std::string>> files = {
        // Large enough for the checks of the copied entries to run beside the copying.
        {"same.txt", patterned(3u << 20)}, {"edited.txt", "old text"}, {"gone.txt", "removed later"},
        {"ro.txt", "made read-only"}, {"touched.txt", "touched"}, {"sub\\deep.txt", "deep"},
        {"caf\xE9.txt", "latin"}};
    for (const auto& [name, data] : files) {
        ASSERT_TRUE(writeFile(joinPath(src, name), data));
        setLocalTime(joinPath(src, name), before);
    }
    const std::string zip = joinPath(makeTempSubdir("updzip"), "u.zip");
    ASSERT_EQ(run({"/zip", src, zip}, errorsShown()).exitCode, 0u);
    const std::string old = readFile(zip);
    const std::vector<Entry> oldEntries = centralDirectory(old);

    ASSERT_TRUE(writeFile(joinPath(src, "edited.txt"), "new text, longer"));
    setLocalTime(joinPath(src, "edited.txt"), later);
    ASSERT_TRUE(DeleteFileA(joinPath(src, "gone.txt").c_str()));
    ASSERT_TRUE(SetFileAttributesA(joinPath(src, "ro.txt").c_str(), attributesOf(joinPath(src, "ro.txt")) |
                                                                        FILE_ATTRIBUTE_READONLY));
    setLocalTime(joinPath(src, "touched.txt"), later);
    // Within the two seconds the zip date holds: no change.
    setLocalTime(joinPath(src, "same.txt"), at(2022, 5, 6, 7, 8, 11));
    ASSERT_TRUE(writeFile(joinPath(src, "added.txt"), "added"));
    ASSERT_TRUE(CreateDirectoryA(joinPath(src, "newdir").c_str(), nullptr));
    ASSERT_TRUE(writeFile(joinPath(src, "newdir\\inner.txt"), "inner"));

    const RunResult r = run({"/zip", src, zip, "update"}, errorsShown());
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string now = readFile(zip);
    const std::vector<Entry> entries = centralDirectory(now);
    const std::vector<std::string> listed = names(entries);
    // Each name once: the old ones in their order, then the new ones.
    ASSERT_EQ(listed.size(), oldEntries.size() + 3);
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + oldEntries.size()), names(oldEntries));
    EXPECT_EQ(std::set<std::string>(listed.begin() + oldEntries.size(), listed.end()),
              (std::set<std::string>{"newdir/", "added.txt", "newdir/inner.txt"}));
    // Unchanged entries are the old bytes; changed ones are not.
    for (const char* same : {"same.txt", "gone.txt", "sub/deep.txt", "caf\xC3\xA9.txt", "empty/"}) {
        const Entry *a = entryNamed(oldEntries, same), *b = entryNamed(entries, same);
        ASSERT_TRUE(a && b) << same;
        EXPECT_TRUE(entryBytes(old, *a) == entryBytes(now, *b)) << same;
    }
    // (The attributes are only in the directory.)
    for (const char* changed : {"edited.txt", "touched.txt"})
        EXPECT_FALSE(entryBytes(old, *entryNamed(oldEntries, changed)) == entryBytes(now, *entryNamed(entries, changed)))
            << changed;
    EXPECT_EQ(entryNamed(entries, "ro.txt")->attributes & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));

    // It extracts to the new tree and the removed file.
    const std::string out = makeTempSubdir("updout");
    ASSERT_EQ(run({"/unzip", zip, out}, errorsShown()).exitCode, 0u);
    for (const char* name : {"same.txt", "edited.txt", "ro.txt", "touched.txt", "sub\\deep.txt", "caf\xE9.txt",
                             "added.txt", "newdir\\inner.txt"})
        EXPECT_EQ(readFile(joinPath(out, name)), readFile(joinPath(src, name))) << name;
    EXPECT_EQ(readFile(joinPath(out, "gone.txt")), "removed later");
    EXPECT_EQ(show(localTimeOf(joinPath(out, "touched.txt"))), show(later));

    // Nothing changed since: every entry is copied, the archive is the same.
    const RunResult again = run({"/zip", src, zip, "UPDATE"}, errorsShown());
    EXPECT_EQ(again.exitCode, 0u) << again.err;
    EXPECT_TRUE(readFile(zip) == now);
    SetFileAttributesA(joinPath(src, "ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Entries of one name, as runs without update leave them, and entries in
// the form of earlier versions ("\" between levels, folders by their
// attribute alone): the result holds each name once, in the form /zip
// writes now, and a single file updates its one entry.
TEST(ZipUpdate, DuplicatesAndEarlierNamesBecomeOneEntryEach) {
    const std::string src = makeTempSubdir("dup");
    ASSERT_TRUE(CreateDirectoryA(joinPath(src, "sub").c_str(), nullptr));
    ASSERT_TRUE(writeFile(joinPath(src, "a.txt"), "first"));
    ASSERT_TRUE(writeFile(joinPath(src, "sub\\b.txt"), "bee"));
    const std::string dir = makeTempSubdir("dupzip");
    const std::string zip = joinPath(dir, "d.zip");
    ASSERT_EQ(run({"/zip", src, zip}).exitCode, 0u);
    ASSERT_TRUE(writeFile(joinPath(src, "a.txt"), "second"));
    ASSERT_EQ(run({"/zip", src, zip}).exitCode, 0u);
    ASSERT_EQ(names(centralDirectory(readFile(zip))).size(), 6u);
    // The last of a name stands for it: unchanged since, it is copied.
    const std::string plain = readFile(zip);
    const Entry lastA = centralDirectory(plain)[4];
    ASSERT_EQ(lastA.name, "a.txt");
    RunResult r = run({"/zip", src, zip, "update"}, errorsShown());
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    const std::string once = readFile(zip);
    const std::vector<Entry> entries = centralDirectory(once);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"sub/", "a.txt", "sub/b.txt"}));
    EXPECT_TRUE(entryBytes(once, entries[1]) == entryBytes(plain, lastA));

    // An archive of an earlier version, names in another letter case.
    const std::string earlier = joinPath(dir, "earlier.zip");
    {
        std::string body, central;
        const std::vector<std::pair<std::string, uint32_t>> items = {
            {"SUB", 0x10}, {"sub\\B.TXT", 0x20}, {"kept.txt", 0x20}};
        for (const auto& [name, attributes] : items) {
            std::string local = "PK\x03\x04";
            auto put = [](std::string& s, uint32_t v, int n) {
                for (int i = 0; i < n; ++i) s += char(v >> (8 * i));
            };
            const uint32_t offset = uint32_t(body.size());
            put(local, 20, 2), put(local, 0, 2), put(local, 0, 2), put(local, 0, 4), put(local, 0, 4);
            put(local, 0, 4), put(local, 0, 4), put(local, uint32_t(name.size()), 2), put(local, 0, 2);
            body += local + name;
            std::string c = "PK\x01\x02";
            put(c, 20, 2), put(c, 20, 2), put(c, 0, 2), put(c, 0, 2), put(c, 0, 4), put(c, 0, 4), put(c, 0, 4);
            put(c, 0, 4), put(c, uint32_t(name.size()), 2), put(c, 0, 2), put(c, 0, 2), put(c, 0, 2), put(c, 0, 2);
            put(c, attributes, 4), put(c, offset, 4);
            central += c + name;
        }
        std::string end = "PK\x05\x06";
        for (int i = 0; i < 4; ++i) end += '\0';
        end += char(items.size()), end += '\0', end += char(items.size()), end += '\0';
        for (uint32_t v : {uint32_t(central.size()), uint32_t(body.size())})
            for (int i = 0; i < 4; ++i) end += char(v >> (8 * i));
        end += std::string(2, '\0');
        ASSERT_TRUE(writeFile(earlier, body + central + end));
    }
    r = run({"/zip", src, earlier, "update"}, errorsShown());
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    EXPECT_EQ(names(centralDirectory(readFile(earlier))),
              (std::vector<std::string>{"sub/", "sub/b.txt", "kept.txt", "a.txt"}));

    // One file as the source updates the entry of its name.
    ASSERT_TRUE(writeFile(joinPath(src, "a.txt"), "third"));
    r = run({"/zip", joinPath(src, "a.txt"), zip, "update"}, errorsShown());
    EXPECT_EQ(r.exitCode, 0u) << r.err;
    const std::vector<Entry> single = centralDirectory(readFile(zip));
    EXPECT_EQ(names(single), (std::vector<std::string>{"sub/", "a.txt", "sub/b.txt"}));
    EXPECT_EQ(single[1].size, 5u);
}

// An archive whose data or layout is damaged is not updated, nor is one
// given a mode that is not update or a source that cannot be read: it
// keeps every byte, and no temporary file stays.
TEST(ZipUpdate, DamagedArchivesAndFailedRunsLeaveTheArchiveAsItIs) {
    const std::string src = makeTempSubdir("dmg");
    // Large enough for the checks to run beside the copying.
    ASSERT_TRUE(writeFile(joinPath(src, "a.txt"), patterned(3u << 20)));
    ASSERT_TRUE(writeFile(joinPath(src, "b.txt"), patterned(30000)));
    const std::string dir = makeTempSubdir("dmgzip");
    const std::string good = joinPath(dir, "good.zip");
    ASSERT_EQ(run({"/zip", src, good}).exitCode, 0u);
    const std::string bytes = readFile(good);
    const std::vector<Entry> entries = centralDirectory(bytes);
    ASSERT_EQ(entries.size(), 2u);
    ASSERT_TRUE(writeFile(joinPath(src, "c.txt"), "new"));  // an update would add it

    struct Case {
        const char* what;
        std::string archive;
        std::vector<std::string> args;  // after the archive
        DWORD code;
        const char* reason;
    };
    std::string flipped = bytes, header = bytes, overlapping = bytes;
    flipped[entries[0].localOffset + 30 + 5 + entries[0].compressedSize / 2] ^= 0x40;
    header[entries[1].localOffset + 14] ^= 0x01;  // its CRC-32
    // The second record is the first one again: two on one local header.
    const size_t directory = le(bytes, bytes.size() - 22 + 16, 4), record = 46 + 5;
    overlapping.replace(directory + record, record, bytes.substr(directory, record));
    const Case cases[] = {
        {"data that does not check out", flipped, {"update"}, 5, "has data that does not check out"},
        {"a local header that disagrees", header, {"update"}, 5, "does not match its directory record"},
        {"entries that share bytes", overlapping, {"update"}, 5, "shares bytes with another entry"},
        {"another mode", bytes, {"updat"}, 1, "is not update"},
        {"a fourth argument", bytes, {"update", "x"}, 1, ""},
        {"a missing source", bytes, {"update"}, 2, "cannot open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string zip = makeFile(makeTempSubdir("dmgcase"), "z.zip", c.archive);
        std::vector<std::string> args = {"/zip", std::string(c.what) == "a missing source" ? joinPath(src, "no") : src,
                                         zip};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run(args, errorsShown());
        EXPECT_EQ(r.exitCode, c.code) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_TRUE(readFile(zip) == c.archive);
        EXPECT_EQ(folderNames(zip.substr(0, zip.rfind('\\')), "*.tmp"), std::vector<std::string>{});
        // And in the default mode, quietly.
        const RunResult quiet = run(args);
        EXPECT_EQ(quiet.exitCode, 0u);
        EXPECT_EQ(quiet.err, "");
        EXPECT_TRUE(readFile(zip) == c.archive);
    }
}
