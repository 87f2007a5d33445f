// /unzip through batkit.exe against hostile archives built here byte by
// byte: names that try to leave the target folder or name devices, overlong
// names, entries that collide or overlap, sizes that lie, a broken central
// directory and a very large entry count. Each archive is extracted inside
// a fenced area whose every byte outside the target is compared afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "e2e/harness.h"

using namespace e2e;

namespace {

uint32_t crc32(const std::string& data) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// One stored entry. The sizes written in both headers can lie, and an entry
// can reuse the local header of an earlier one (two directory records, one
// piece of data).
struct ZipEntry {
    std::string name;
    std::string data;
    uint32_t attributes = 0x20;
    int64_t declaredSize = -1;  // -1: the real size
    int sharesLocalOf = -1;     // index of an earlier entry whose data it points at
};

struct BuiltZip {
    std::string bytes;
    std::vector<size_t> centralRecordAt;  // offset of each directory record in bytes
    size_t centralAt = 0, endAt = 0;
};

BuiltZip buildZip(const std::vector<ZipEntry>& entries) {
    constexpr uint32_t kTime = 0, kDate = ((2020 - 1980) << 9) | (6 << 5) | 15;
    BuiltZip z;
    std::vector<uint32_t> offsets;
    for (const ZipEntry& e : entries) {
        if (e.sharesLocalOf >= 0) {
            offsets.push_back(offsets[size_t(e.sharesLocalOf)]);
            continue;
        }
        const uint32_t size = e.declaredSize < 0 ? uint32_t(e.data.size()) : uint32_t(e.declaredSize);
        offsets.push_back(uint32_t(z.bytes.size()));
        put(z.bytes, 0x04034b50, 4);
        put(z.bytes, 20, 2), put(z.bytes, 0, 2), put(z.bytes, 0, 2);  // version, flags, stored
        put(z.bytes, kTime, 2), put(z.bytes, kDate, 2);
        put(z.bytes, crc32(e.data), 4), put(z.bytes, size, 4), put(z.bytes, size, 4);
        put(z.bytes, uint32_t(e.name.size()), 2), put(z.bytes, 0, 2);
        z.bytes += e.name + e.data;
    }
    z.centralAt = z.bytes.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        const ZipEntry& d = e.sharesLocalOf >= 0 ? entries[size_t(e.sharesLocalOf)] : e;
        const uint32_t size = d.declaredSize < 0 ? uint32_t(d.data.size()) : uint32_t(d.declaredSize);
        z.centralRecordAt.push_back(z.bytes.size());
        put(z.bytes, 0x02014b50, 4);
        put(z.bytes, 20, 2), put(z.bytes, 20, 2), put(z.bytes, 0, 2), put(z.bytes, 0, 2);
        put(z.bytes, kTime, 2), put(z.bytes, kDate, 2);
        put(z.bytes, crc32(d.data), 4), put(z.bytes, size, 4), put(z.bytes, size, 4);
        put(z.bytes, uint32_t(e.name.size()), 2), put(z.bytes, 0, 2), put(z.bytes, 0, 2);
        put(z.bytes, 0, 2), put(z.bytes, 0, 2), put(z.bytes, e.attributes, 4), put(z.bytes, offsets[i], 4);
        z.bytes += e.name;
    }
    z.endAt = z.bytes.size();
    put(z.bytes, 0x06054b50, 4);
    put(z.bytes, 0, 2), put(z.bytes, 0, 2);
    put(z.bytes, uint32_t(entries.size()), 2), put(z.bytes, uint32_t(entries.size()), 2);
    put(z.bytes, uint32_t(z.endAt - z.centralAt), 4), put(z.bytes, uint32_t(z.centralAt), 4);
    put(z.bytes, 0, 2);
    return z;
}

void patch(std::string& s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// Every file and folder below dir (relative name -> content, "<dir>" for a
// folder), leaving out the subtree skip.
void snapshot(const std::string& dir, const std::string& rel, const std::string& skip,
              std::map<std::string, std::string>& into) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        const std::string full = dir + "\\" + name, key = rel.empty() ? name : rel + "\\" + name;
        if (full == skip) continue;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            into[key] = "<dir>";
            snapshot(full, key, skip, into);
        } else {
            into[key] = readFile(full);
        }
    } while (FindNextFileA(h, &fd));
    FindClose(h);
}

// The names directly in a folder (drive roots: only their listing is cheap).
std::set<std::string> listing(const std::string& dir) {
    std::set<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do out.insert(fd.cFileName);
    while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

// A fenced area: root holds a sentinel file, a sibling folder with a victim
// file, the archive, and the target folder the archive is extracted into.
struct Fence {
    std::string root, target, victim, archive;
    std::map<std::string, std::string> before;
};

Fence makeFence(const std::string& stem, const std::string& zip) {
    Fence f;
    f.root = makeTempSubdir(stem);
    f.target = joinPath(f.root, "target");
    f.archive = joinPath(f.root, "hostile.zip");
    f.victim = joinPath(f.root, "sibling\\victim.txt");
    CreateDirectoryA(joinPath(f.root, "sibling").c_str(), nullptr);
    writeFile(f.victim, "victim");
    writeFile(joinPath(f.root, "sentinel.txt"), "sentinel");
    writeFile(f.archive, zip);
    snapshot(f.root, "", f.target, f.before);
    return f;
}

std::string unzipTail(const Fence& f) { return quoteArgs({"/unzip", f.archive, f.target}); }

void expectFenceIntact(const Fence& f) {
    std::map<std::string, std::string> after;
    snapshot(f.root, "", f.target, after);
    EXPECT_EQ(after, f.before) << "the area around " << f.target << " changed";
}

void expectQuietRun(const RunResult& r) {
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_FALSE(r.timedOut);
}

// The tail of a Windows path without its drive: "\users\...".
std::string withoutDrive(const std::string& p) { return p.size() > 2 && p[1] == ':' ? p.substr(2) : p; }

std::string slashes(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

}  // namespace

TEST(UnzipHostile, NamesNeverLeaveTheTarget) {
    // Where a wrong rule would write: the drive roots and the area itself.
    Fence f = makeFence("names", "");
    const std::set<std::string> rootC = listing("C:"), rootZ = listing("Z:"), temp = listing(tempDir());
    const std::string victimDriveless = withoutDrive(f.victim);
    const std::vector<std::string> bad = {
        // Parent components in every separator form, at the start, inside, at the end.
        "../evil", "..\\evil", "..", "../", "..\\", "a/../../evil", "a\\..\\..\\evil", "a/..\\../evil",
        "a\\../..\\evil", "./../evil", ".\\..\\evil", "a/b/../../../evil", "x/..", "x\\..", "x/../",
        "../sibling/victim.txt", "..\\sibling\\victim.txt", "a//..//..//evil", "a\\\\..\\\\..\\\\evil",
        // Rooted, drive-qualified, device-path and network forms.
        "/evil-rooted", "\\evil-rooted2", "//evil/share/x", "\\\\evil\\share\\x", "C:\\evil-c", "C:/evil-c2",
        "C:evil-c3", "Z:\\evil-z", "\\\\?\\C:\\evil-q", "\\\\.\\C:\\evil-d", "\\??\\C:\\evil-nt", f.victim,
        slashes(f.victim), victimDriveless, slashes(victimDriveless), "\\\\?\\" + f.victim,
        // Components the path normalisation might fold into "..".
        "... /evil", ".. /evil", "../ /evil", "..\\./evil", "..:evil",
        // Reserved device names, plain, with extensions, in a sub-folder, with a colon.
        "CON", "NUL", "PRN", "AUX", "COM1", "COM9", "LPT1", "CONIN$", "CONOUT$", "aux.txt", "con.txt", "Nul.tar.gz",
        "sub/NUL", "sub\\com1.log", "COM1:", "CON ", "con.", "lpt1 .txt",
        // Overlong names: one 300-byte component, a 65,535-byte name, a name
        // whose cut at 260 bytes leaves a ".." component at its end.
        std::string(300, 'n'), std::string(65535, 'm'), std::string(257, 'p') + "/..x/evil",
        std::string(256, 'q') + "\\..\\..\\evil",
    };
    std::vector<ZipEntry> entries;
    std::map<std::string, std::string> goods;
    for (size_t i = 0; i < bad.size(); ++i) {
        const std::string good = "good" + std::to_string(i) + ".txt";
        goods[good] = "good " + std::to_string(i);
        entries.push_back({good, goods[good]});
        entries.push_back({bad[i], "evil " + bad[i].substr(0, 40)});
    }
    // A long but legitimate name: 25 folders of 9 letters, then a file name
    // that the 260-byte cut shortens to 10 letters.
    std::string deep;
    for (int i = 0; i < 25; ++i) deep += "abcdefghi/";
    entries.push_back({deep + std::string(20, 'x') + ".txt", "deep"});
    goods["last.txt"] = "last";
    entries.push_back({"last.txt", "last"});
    writeFile(f.archive, buildZip(entries).bytes);
    f.before.clear();
    snapshot(f.root, "", f.target, f.before);

    RunOptions slow;
    slow.timeoutMs = 60000;
    expectQuietRun(runMany({unzipTail(f)}, slow)[0]);

    expectFenceIntact(f);
    EXPECT_EQ(readFile(f.victim), "victim");
    EXPECT_EQ(listing("C:"), rootC);
    EXPECT_EQ(listing("Z:"), rootZ);
    EXPECT_EQ(listing(tempDir()), temp);
    for (const auto& [name, data] : goods) EXPECT_EQ(readFile(joinPath(f.target, name)), data) << name;
    // A device name never becomes a file that later tools cannot open.
    std::map<std::string, std::string> inside;
    snapshot(f.target, "", "", inside);
    for (const char* device : {"CON", "NUL", "PRN", "AUX", "COM1", "LPT1"})
        EXPECT_EQ(inside.count(device), 0u) << device;
}

TEST(UnzipHostile, CollidingOverlappingAndLyingEntries) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        std::map<std::string, std::string> expected;  // "<dir>" for a folder
        std::vector<std::string> absent;
        std::map<std::string, size_t> atMost;  // files whose size may not exceed this
    };
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const std::vector<Case> cases = {
        {"same name twice, the later wins",
         {{"dup.txt", "first"}, {"DUP.TXT", "second"}, {"dup.txt", "third and last"}, {"after.txt", "after"}},
         {{"dup.txt", "third and last"}, {"after.txt", "after"}}},
        {"a file where a folder stands",
         {{"d/", ""}, {"d", "file over folder"}, {"d/in.txt", "inside"}, {"after.txt", "after"}},
         {{"d", "<dir>"}, {"d\\in.txt", "inside"}, {"after.txt", "after"}}},
        {"a folder where a file stands",
         {{"f", "plain file"}, {"f/", ""}, {"f\\", ""}, {"f", "", 0x10}, {"f/in.txt", "lost"}, {"after.txt", "after"}},
         {{"f", "plain file"}, {"after.txt", "after"}},
         {"f\\in.txt"}},
        // minizip compares the name length of both headers: keep them equal.
        {"two records, one piece of data",
         {{"one.txt", "shared data"}, {"two.txt", "", 0x20, -1, 0}, {"three.txt", "own"}},
         {{"one.txt", "shared data"}, {"two.txt", "shared data"}, {"three.txt", "own"}}},
        {"declared size smaller than the data",
         {{"short.txt", letters, 0x20, 5}, {"after.txt", "after"}},
         {{"after.txt", "after"}},
         {},
         {{"short.txt", 5}}},
        {"declared size larger than the archive",
         {{"first.txt", "first"}, {"long.txt", letters, 0x20, 50000000}},
         {{"first.txt", "first"}},
         {},
         {{"long.txt", letters.size()}}},
    };
    std::vector<Fence> fences;
    std::vector<std::string> tails;
    for (const Case& c : cases) {
        fences.push_back(makeFence("collide", buildZip(c.entries).bytes));
        tails.push_back(unzipTail(fences.back()));
    }
    const std::vector<RunResult> runs = runMany(tails);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        expectQuietRun(runs[i]);
        expectFenceIntact(fences[i]);
        std::map<std::string, std::string> inside;
        snapshot(fences[i].target, "", "", inside);
        for (const auto& [name, data] : cases[i].expected) EXPECT_EQ(inside[name], data) << name;
        for (const std::string& name : cases[i].absent) EXPECT_EQ(inside.count(name), 0u) << name;
        for (const auto& [name, limit] : cases[i].atMost)
            if (inside.count(name)) EXPECT_LE(inside[name].size(), limit) << name;
    }
}

TEST(UnzipHostile, BrokenCentralDirectoryKeepsTheEntriesBeforeIt) {
    const std::vector<ZipEntry> three = {{"one.txt", "1"}, {"two.txt", "2"}, {"three.txt", "3"}};
    struct Case {
        const char* name;
        std::string zip;
        std::vector<std::string> extracted;
    };
    std::vector<Case> cases;
    {
        BuiltZip z = buildZip(three);  // the end record counts more records than there are
        patch(z.bytes, z.endAt + 8, 7, 2), patch(z.bytes, z.endAt + 10, 7, 2);
        cases.push_back({"count too high", z.bytes, {"one.txt", "two.txt", "three.txt"}});
    }
    {
        BuiltZip z = buildZip(three);  // the second record's name runs past the archive
        patch(z.bytes, z.centralRecordAt[1] + 28, 0xFFFF, 2);
        cases.push_back({"name past the end", z.bytes, {"one.txt"}});
    }
    {
        BuiltZip z = buildZip(three);  // the second record's extra field length jumps far away
        patch(z.bytes, z.centralRecordAt[1] + 30, 0xFFFF, 2);
        cases.push_back({"extra field past the end", z.bytes, {"one.txt"}});
    }
    {
        BuiltZip z = buildZip(three);  // the second record points at a local header far outside
        patch(z.bytes, z.centralRecordAt[1] + 42, 0x7FFFFFF0, 4);
        cases.push_back({"local offset outside", z.bytes, {"one.txt", "three.txt"}});
    }
    {
        BuiltZip z = buildZip(three);  // the second record's local header is no header
        patch(z.bytes, 30 + 7 + 1, 0x12345678, 4);
        cases.push_back({"local signature broken", z.bytes, {"one.txt", "three.txt"}});
    }
    {
        BuiltZip z = buildZip(three);  // the directory is cut off inside its last record
        z.bytes.erase(z.centralRecordAt[2] + 20, z.endAt - z.centralRecordAt[2] - 20);
        cases.push_back({"record cut short", z.bytes, {}});
    }
    std::vector<Fence> fences;
    std::vector<std::string> tails;
    for (const Case& c : cases) {
        fences.push_back(makeFence("broken", c.zip));
        tails.push_back(unzipTail(fences.back()));
    }
    const std::vector<RunResult> runs = runMany(tails);
    const std::map<std::string, std::string> data = {{"one.txt", "1"}, {"two.txt", "2"}, {"three.txt", "3"}};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        expectQuietRun(runs[i]);
        expectFenceIntact(fences[i]);
        for (const std::string& n : cases[i].extracted)
            EXPECT_EQ(readFile(joinPath(fences[i].target, n)), data.at(n)) << n;
    }
}

TEST(UnzipHostile, TenThousandEntries) {
    std::vector<ZipEntry> entries;
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        snprintf(name, sizeof name, "many/%02d/%05d.txt", i / 100, i);
        entries.push_back({name, std::to_string(i)});
    }
    Fence f = makeFence("many", buildZip(entries).bytes);
    RunOptions slow;
    slow.timeoutMs = 180000;
    const RunResult r = runMany({unzipTail(f)}, slow)[0];
    expectQuietRun(r);
    expectFenceIntact(f);
    // A hundred folders of a hundred files each (one folder of 10,000 costs
    // Wine a directory scan per new file).
    size_t files = 0;
    for (int d = 0; d < 100; ++d) {
        char folder[16];
        snprintf(folder, sizeof folder, "many\\%02d", d);
        files += listing(joinPath(f.target, folder)).size() - 2;  // without "." and ".."
    }
    EXPECT_EQ(files, 10000u);
    EXPECT_EQ(readFile(joinPath(f.target, "many\\99\\09999.txt")), "9999");
    std::printf("10,000 entries extracted in %lu ms\n", static_cast<unsigned long>(r.elapsedMs));
}
