// /unzip through batkit.exe against hostile archives built here byte by
// byte: names that try to leave the target folder or name devices, overlong
// names, entries that collide or overlap, sizes that lie, a broken central
// directory and a very large entry count. Each archive is extracted inside
// a fenced area whose every byte outside the target is compared afterwards.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "e2e/harness.h"
#include "win32/handle.h"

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
    std::string data;  // the bytes stored (compressed ones for other methods)
    uint32_t attributes = 0x20;
    int64_t declaredSize = -1;  // -1: the real size
    int sharesLocalOf = -1;     // index of an earlier entry whose data it points at
    uint16_t method = 0, flags = 0;
    int64_t uncompressedSize = -1;  // -1: the declared size
    std::string plain;              // when set: what the CRC-32 is computed of
};

uint32_t crcOf(const ZipEntry& e) { return crc32(e.plain.empty() ? e.data : e.plain); }
uint32_t compressedOf(const ZipEntry& e) { return e.declaredSize < 0 ? uint32_t(e.data.size()) : uint32_t(e.declaredSize); }
uint32_t uncompressedOf(const ZipEntry& e) {
    return e.uncompressedSize < 0 ? compressedOf(e) : uint32_t(e.uncompressedSize);
}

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
        offsets.push_back(uint32_t(z.bytes.size()));
        put(z.bytes, 0x04034b50, 4);
        put(z.bytes, 20, 2), put(z.bytes, e.flags, 2), put(z.bytes, e.method, 2);
        put(z.bytes, kTime, 2), put(z.bytes, kDate, 2);
        put(z.bytes, crcOf(e), 4), put(z.bytes, compressedOf(e), 4), put(z.bytes, uncompressedOf(e), 4);
        put(z.bytes, uint32_t(e.name.size()), 2), put(z.bytes, 0, 2);
        z.bytes += e.name + e.data;
    }
    z.centralAt = z.bytes.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry& e = entries[i];
        const ZipEntry& d = e.sharesLocalOf >= 0 ? entries[size_t(e.sharesLocalOf)] : e;
        z.centralRecordAt.push_back(z.bytes.size());
        put(z.bytes, 0x02014b50, 4);
        put(z.bytes, 20, 2), put(z.bytes, 20, 2), put(z.bytes, e.flags | d.flags, 2), put(z.bytes, d.method, 2);
        put(z.bytes, kTime, 2), put(z.bytes, kDate, 2);
        put(z.bytes, crcOf(d), 4), put(z.bytes, compressedOf(d), 4), put(z.bytes, uncompressedOf(d), 4);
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

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}
uint32_t le16(const std::string& s, size_t at) { return le32(s, at) & 0xFFFF; }

void patch(std::string& s, size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// Every file and folder below dir (relative name -> content, "<dir>" for a
// folder), leaving out the subtree skip.
void snapshot(const std::string& dir, const std::string& rel, const std::string& skip,
              std::map<std::string, std::string>& into) {
    WIN32_FIND_DATAA fd;
    const batkit::win32::FindHandle h(FindFirstFileA((dir + "\\*").c_str(), &fd));
    if (!h) return;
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
    } while (FindNextFileA(h.get(), &fd));
}

// The names directly in a folder (drive roots: only their listing is cheap).
std::set<std::string> listingWithDots(const std::string& dir) {
    std::set<std::string> out;
    WIN32_FIND_DATAA fd;
    const batkit::win32::FindHandle h(FindFirstFileA((dir + "\\*").c_str(), &fd));
    if (!h) return out;
    do out.insert(fd.cFileName);
    while (FindNextFileA(h.get(), &fd));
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
    expectQuiet(r);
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
    const std::set<std::string> rootC = listingWithDots("C:"), rootZ = listingWithDots("Z:"), temp = listingWithDots(tempDir());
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
        // Overlong names: one 300-byte component, a 65,535-byte name, names
        // whose first component no file system takes.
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
    // that reaches beyond 260 bytes, extracted whole.
    std::string deep;
    for (int i = 0; i < 25; ++i) deep += "abcdefghi/";
    entries.push_back({deep + std::string(20, 'x') + ".txt", "deep"});
    std::string deepPath = deep + std::string(20, 'x') + ".txt";
    std::replace(deepPath.begin(), deepPath.end(), '/', '\\');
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
    EXPECT_EQ(listingWithDots("C:"), rootC);
    EXPECT_EQ(listingWithDots("Z:"), rootZ);
    EXPECT_EQ(listingWithDots(tempDir()), temp);
    for (const auto& [name, data] : goods) EXPECT_EQ(readFile(joinPath(f.target, name)), data) << name;
    EXPECT_EQ(readFileW(L"\\\\?\\" + widen(joinPath(f.target, deepPath))), "deep");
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
        {"declared size smaller than the data",
         {{"short.txt", letters, 0x20, 5}, {"after.txt", "after"}},
         {{"after.txt", "after"}},
         {"short.txt"}},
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
        files += listingWithDots(joinPath(f.target, folder)).size() - 2;  // without "." and ".."
    }
    EXPECT_EQ(files, 10000u);
    EXPECT_EQ(readFile(joinPath(f.target, "many\\99\\09999.txt")), "9999");
    std::printf("10,000 entries extracted in %lu ms\n", static_cast<unsigned long>(r.elapsedMs));
}

namespace {

// An existing file in the target that a bad entry names must keep its bytes.
constexpr const char* kOldBytes = "old bytes that must stay";

// A fenced area whose target already holds keep.txt.
Fence makeFenceWithKeep(const std::string& stem, const std::string& zip) {
    Fence f = makeFence(stem, zip);
    CreateDirectoryA(f.target.c_str(), nullptr);
    writeFile(joinPath(f.target, "keep.txt"), kOldBytes);
    return f;
}

std::map<std::string, std::string> contents(const std::string& dir) {
    std::map<std::string, std::string> inside;
    snapshot(dir, "", "", inside);
    return inside;
}

std::string readWide(const std::wstring& path) {
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return "<missing>";
    return readFileW(path);
}

std::set<std::wstring> wideListing(const std::wstring& dir) {
    std::set<std::wstring> out;
    WIN32_FIND_DATAW fd;
    const batkit::win32::FindHandle h(FindFirstFileW((dir + L"\\*").c_str(), &fd));
    if (!h) return out;
    do
        if (std::wstring(fd.cFileName) != L"." && std::wstring(fd.cFileName) != L"..") out.insert(fd.cFileName);
    while (FindNextFileW(h.get(), &fd));
    return out;
}

// Where a Windows path lies in the host file system, under Wine only.
std::string unixPath(const std::string& path) {
    using Fn = char*(CDECL*)(LPCWSTR);
    const auto fn = reinterpret_cast<Fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!fn) return {};
    char* p = fn(widen(path).c_str());
    if (!p) return {};
    std::string out = p;
    HeapFree(GetProcessHeap(), 0, p);
    return out;
}

// A symbolic link at link to an existing file or folder: through the
// Windows call where it works, else through the host's ln under Wine.
// Runs a program of the host (Z:\bin\ln, Z:\bin\rm) and waits for it.
bool runHost(const char* program, std::string line) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    const batkit::win32::KernelHandle process(pi.hProcess), thread(pi.hThread);
    WaitForSingleObject(process.get(), 10000);
    return true;
}

// The links a test made, removed as links when it ends: Wine cannot
// delete a host's link to a folder, and the harness's clean-up would
// leave the test's folder behind for a later run with the same process id.
struct LinksMade {
    std::vector<std::string> links;
    ~LinksMade() {
        for (const std::string& link : links) {
            if (DeleteFileA(link.c_str()) || RemoveDirectoryA(link.c_str())) continue;
            const std::string at = unixPath(link);
            if (!at.empty()) runHost("Z:\\bin\\rm", "rm -f \"" + at + "\"");
        }
    }
};

bool makeLink(const std::string& link, const std::string& to, bool folder) {
    const auto isLink = [&] {
        const DWORD a = GetFileAttributesA(link.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    if (CreateSymbolicLinkA(link.c_str(), to.c_str(), folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) && isLink())
        return true;
    const std::string from = unixPath(to), at = unixPath(link);
    if (from.empty() || at.empty()) return false;
    if (!runHost("Z:\\bin\\ln", "ln -s \"" + from + "\" \"" + at + "\"")) return false;
    // A host process may signal its end before it has run. (Wine marks
    // only links to folders as reparse points: the name existing is enough.)
    const auto exists = [&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; };
    for (int i = 0; i < 100 && !exists(); ++i) Sleep(50);
    return exists();
}

}  // namespace

TEST(UnzipHostile, DamagedEntriesLeaveExistingFilesAsTheyWere) {
    // A real deflate stream from /zip, then damaged in place.
    const std::string src = makeTempSubdir("deflate");
    std::string text;
    for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i * 7919 % 10007) + " of the log\r\n";
    ASSERT_TRUE(writeFile(joinPath(src, "keep.txt"), text));
    const std::string made = joinPath(src, "made.zip");
    runMany({quoteArgs({"/zip", joinPath(src, "keep.txt"), made})});
    const std::string good = readFile(made);
    ASSERT_GT(good.size(), 100u);
    const size_t dataAt = 30 + le16(good, 26) + le16(good, 28), dataSize = le32(good, 18);
    ASSERT_EQ(le16(good, 8), 8);
    ASSERT_GT(dataSize, 200u);
    const auto flipped = [&](size_t from) {
        std::string z = good;
        for (size_t i = 0; i < 50; ++i) z[dataAt + from + i] = char(z[dataAt + from + i] ^ 0x5A);
        return z;
    };
    const auto zeroedTail = [&] {
        std::string z = good;
        for (size_t i = dataSize / 2; i < dataSize; ++i) z[dataAt + i] = 0;
        return z;
    };

    const std::string plain = "the entry's real text";
    const auto bad = [&](ZipEntry e) {
        ZipEntry fresh = e;
        e.name = "keep.txt", fresh.name = "gone.txt";
        return buildZip({e, fresh, {"fine.txt", "fine"}}).bytes;
    };
    struct Case {
        const char* what;
        std::string zip;
        bool replaces;  // the control: a sound archive replaces keep.txt
    };
    const std::vector<Case> cases = {
        {"sound deflate archive", good, true},
        {"deflate, 50 bytes flipped in the middle", flipped(dataSize / 2), false},
        {"deflate, 50 bytes flipped at the start", flipped(0), false},
        {"deflate, second half zeroed", zeroedTail(), false},
        {"stored, bytes that do not match the CRC", bad({"", "garbage bytes", 0x20, -1, -1, 0, 0, -1, plain}), false},
        {"stored, data shorter than the size", bad({"", "the entry", 0x20, -1, -1, 0, 0, 200, plain}), false},
        {"deflate, garbage", bad({"", "\xff\xfe garbage, no deflate", 0x20, -1, -1, 8, 0, 21, plain}), false},
        {"encrypted", bad({"", std::string(12, '\x11') + plain, 0x20, -1, -1, 0, 1, -1, plain}), false},
        {"encrypted and correct", bad({"", plain, 0x20, -1, -1, 0, 1}), false},
        {"bzip2", bad({"", "BZh91AY&SY compressed bytes", 0x20, -1, -1, 12, 0, 21, plain}), false},
        {"bzip2 whose bytes match the CRC", bad({"", plain, 0x20, -1, -1, 12}), false},
        {"lzma", bad({"", "lzma bytes", 0x20, -1, -1, 14, 0, 21, plain}), false},
        {"aes", bad({"", plain, 0x20, -1, -1, 99, 1}), false},
    };
    std::vector<Fence> fences;
    std::vector<std::string> tails;
    for (const Case& c : cases) {
        fences.push_back(makeFenceWithKeep("damaged", c.zip));
        tails.push_back(unzipTail(fences.back()));
    }
    const std::vector<RunResult> runs = runMany(tails);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        expectQuietRun(runs[i]);
        expectFenceIntact(fences[i]);
        std::map<std::string, std::string> expected = {{"keep.txt", cases[i].replaces ? text : kOldBytes}};
        if (cases[i].zip.find("fine.txt") != std::string::npos) expected["fine.txt"] = "fine";
        // Nothing else: no entry of bad data, no temporary file.
        EXPECT_EQ(contents(fences[i].target), expected);
    }
}

// Raw deflate of plain, as zip entries hold it.
std::string rawDeflate(const std::string& plain) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(plain.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Entries inflated whole and streamed (beyond 160 MiB of compressed data
// and size together), stored ones beside them, and sizes that claim far
// more than the data holds: each comes out as its data says, and a false
// claim or damaged data skips only its entry.
TEST(UnzipHostile, LargeEntriesAndSizesThatClaimTooMuch) {
    std::string text;
    for (int i = 0; text.size() < 3000000; ++i) text += "record " + std::to_string(i * 7919 % 100003) + " of the log\r\n";
    const std::string zeros(170u << 20, '\0');  // streamed: above the whole-entry budget
    const std::string small = "a small entry";
    const auto deflatedEntry = [](const std::string& name, const std::string& plain, int64_t claimed = -1) {
        ZipEntry e{name, rawDeflate(plain)};
        e.method = 8;
        e.uncompressedSize = claimed < 0 ? int64_t(plain.size()) : claimed;
        e.plain = plain;
        return e;
    };
    // Entries large enough for the worker threads: two with one name (the
    // later wins, whichever finishes first), a damaged one, and many that
    // claim 150 MiB each (more than the memory budget holds at once).
    std::string other;
    for (int i = 0; other.size() < 1500000; ++i) other += "other " + std::to_string(i * 31 % 977) + "\n";
    ZipEntry damaged = deflatedEntry("keep.txt", text);
    for (size_t i = 1000; i < 1100; ++i) damaged.data[i] = char(damaged.data[i] ^ 0x5A);
    std::vector<ZipEntry> entries = {deflatedEntry("text.log", text), deflatedEntry("zeros.bin", zeros),
                                     {"stored.txt", "stored bytes"}, deflatedEntry("keep.txt", small, 0xFFFFFFFFll),
                                     deflatedEntry("twice.log", text), deflatedEntry("twice.log", other), damaged};
    for (int i = 0; i < 6; ++i) entries.push_back(deflatedEntry("claims150-" + std::to_string(i), small, 150ll << 20));
    entries.push_back(deflatedEntry("after.txt", small));
    const std::string zip = buildZip(entries).bytes;
    const Fence f = makeFenceWithKeep("large", zip);
    RunOptions o;
    o.timeoutMs = 120000;
    expectQuietRun(runRaw(unzipTail(f), o));
    expectFenceIntact(f);
    const std::map<std::string, std::string> got = contents(f.target);
    EXPECT_EQ(got.size(), 6u);  // no temporary file, nothing of the false claims
    EXPECT_TRUE(got.count("text.log") && got.at("text.log") == text);
    EXPECT_TRUE(got.count("zeros.bin") && got.at("zeros.bin") == zeros);
    EXPECT_EQ(got.count("stored.txt") ? got.at("stored.txt") : "", "stored bytes");
    EXPECT_EQ(got.count("keep.txt") ? got.at("keep.txt") : "", kOldBytes);
    EXPECT_EQ(got.count("after.txt") ? got.at("after.txt") : "", small);
    EXPECT_TRUE(got.count("twice.log") && got.at("twice.log") == other);
}

TEST(UnzipHostile, OverlappingEntriesRefuseTheWholeArchive) {
    // 10,000 directory records on one piece of data, the first of them
    // naming the file that is already there.
    std::vector<ZipEntry> bomb = {{"keep.txt", std::string(1 << 16, '\0')}};
    for (int i = 1; i < 10000; ++i) {
        char name[16];
        snprintf(name, sizeof name, "b/%06d", i);  // as long as "keep.txt"
        bomb.push_back({name, "", 0x20, -1, 0});
    }
    const std::string hiddenHeader = buildZip({{"inner.tx", "evil"}}).bytes.substr(0, 30 + 8 + 4);
    BuiltZip inside = buildZip({{"keep.txt", "xx" + hiddenHeader + "yy"}, {"inner.tx", "evil"}, {"last.txt", "last"}});
    patch(inside.bytes, inside.centralRecordAt[1] + 42, 30 + 8 + 2, 4);  // the record points into keep.txt's data
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"10,000 records, one piece of data", buildZip(bomb).bytes},
        {"two records, one piece of data",
         buildZip({{"data.txt", "shared data"}, {"keep.txt", "", 0x20, -1, 0}, {"three.txt", "own"}}).bytes},
        {"a local header inside another entry's data", inside.bytes},
        {"data running into the directory", buildZip({{"first.txt", "first"}, {"keep.txt", "k", 0x20, 40}}).bytes},
        {"data running past the archive",
         buildZip({{"first.txt", "first"}, {"keep.txt", "kk", 0x20, 50000000}}).bytes},
    };
    std::vector<Fence> fences;
    std::vector<std::string> tails;
    for (const auto& c : cases) {
        fences.push_back(makeFenceWithKeep("overlap", c.second));
        tails.push_back(unzipTail(fences.back()));
    }
    RunOptions slow;
    slow.timeoutMs = 60000;
    const std::vector<RunResult> runs = runMany(tails, slow);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first);
        expectQuietRun(runs[i]);
        expectFenceIntact(fences[i]);
        EXPECT_EQ(contents(fences[i].target), (std::map<std::string, std::string>{{"keep.txt", kOldBytes}}));
    }
}

TEST(UnzipHostile, AnEntryNamingTheArchiveItselfIsSkipped) {
    const std::string t = makeTempSubdir("self");
    const std::string zip = buildZip({{"first.txt", "first"}, {"a.zip", "not the archive"},
                                      {"sub/../A.ZIP", "climbs"}, {"A.ZIP", "upper case"}, {"later.txt", "later"}})
                                .bytes;
    const std::string archive = joinPath(t, "a.zip");
    ASSERT_TRUE(writeFile(archive, zip));
    // An entry naming a second name of the archive (a hard link) as well.
    const std::string t2 = makeTempSubdir("self2");
    const std::string linked = joinPath(t2, "b.zip");
    const std::string linkedZip = buildZip({{"alias.zip", "overwrites"}, {"after.txt", "after"}}).bytes;
    const bool haveLink =
        writeFile(linked, linkedZip) && CreateHardLinkA(joinPath(t2, "alias.zip").c_str(), linked.c_str(), nullptr);
    std::vector<std::string> tails = {quoteArgs({"/unzip", archive, t})};
    if (haveLink) tails.push_back(quoteArgs({"/unzip", linked, t2}));
    for (const RunResult& r : runMany(tails)) expectQuietRun(r);
    EXPECT_EQ(readFile(archive), zip);
    EXPECT_EQ(readFile(joinPath(t, "first.txt")), "first");
    EXPECT_EQ(readFile(joinPath(t, "later.txt")), "later");
    EXPECT_EQ(listingWithDots(t).size(), 2u + 3u);  // ".", "..", a.zip, first.txt, later.txt
    if (haveLink) {
        EXPECT_EQ(readFile(joinPath(t2, "alias.zip")), linkedZip);
        EXPECT_EQ(readFile(joinPath(t2, "after.txt")), "after");
    }
}

TEST(UnzipHostile, TargetSpellingsAndTheEmptyTarget) {
    const std::string zip = buildZip({{"x.txt", "x"}, {"d/y.txt", "y"}}).bytes;
    const std::vector<std::string> spellings = {"t", "t\\", "t/", "t ", "t.", "t\\\\", "t. . ", "t\\ ", "t/."};
    std::vector<std::string> roots, tails;
    for (const std::string& s : spellings) {
        roots.push_back(makeTempSubdir("spell"));
        writeFile(joinPath(roots.back(), "a.zip"), zip);
        tails.push_back(quoteArgs({"/unzip", joinPath(roots.back(), "a.zip"), roots.back() + "\\" + s}));
    }
    // An unset variable: an empty or blank target extracts nothing, neither
    // in the working folder nor in the root of its drive.
    const std::string work = makeTempSubdir("unset");
    const std::string unsetZip = joinPath(work, "u.zip");
    const std::string probe = "batkit-unset-target-probe.txt";
    writeFile(unsetZip, buildZip({{probe, "sprayed"}}).bytes);
    DeleteFileA((work.substr(0, 2) + "\\" + probe).c_str());  // left by an earlier faulty build
    const std::set<std::string> rootBefore = listingWithDots(work.substr(0, 2)), workBefore = listingWithDots(work);
    RunOptions inWork;
    inWork.workDir = work;
    const std::vector<RunResult> unset = runMany(
        {quoteArgs({"/unzip", unsetZip, ""}), quoteArgs({"/unzip", unsetZip, " "}), "/unzip u.zip"}, inWork);
    const std::vector<RunResult> runs = runMany(tails);
    for (size_t i = 0; i < spellings.size(); ++i) {
        SCOPED_TRACE(spellings[i]);
        expectQuietRun(runs[i]);
        EXPECT_EQ(listingWithDots(roots[i]), (std::set<std::string>{".", "..", "a.zip", "t"}));
        EXPECT_EQ(contents(joinPath(roots[i], "t")),
                  (std::map<std::string, std::string>{{"x.txt", "x"}, {"d", "<dir>"}, {"d\\y.txt", "y"}}));
    }
    for (const RunResult& r : unset) expectQuietRun(r);
    EXPECT_EQ(listingWithDots(work.substr(0, 2)), rootBefore);
    EXPECT_EQ(listingWithDots(work), workBefore);
    EXPECT_FALSE(fileExists(work.substr(0, 2) + "\\" + probe));
}

TEST(UnzipHostile, LinksInsideTheTargetLeadNowhereElse) {
    const std::string root = makeTempSubdir("links");
    const std::string outside = joinPath(root, "outside"), target = joinPath(root, "target");
    ASSERT_TRUE(CreateDirectoryA(outside.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
    ASSERT_TRUE(writeFile(joinPath(outside, "file.txt"), "outside"));
    LinksMade made{{joinPath(target, "link"), joinPath(target, "flink.txt"), joinPath(target, "inner")}};
    if (!makeLink(joinPath(target, "link"), outside, true) ||
        !makeLink(joinPath(target, "flink.txt"), joinPath(outside, "file.txt"), false))
        GTEST_SKIP() << "no symbolic links here";
    // A link that stays inside the target is followed.
    ASSERT_TRUE(CreateDirectoryA(joinPath(target, "real").c_str(), nullptr));
    ASSERT_TRUE(makeLink(joinPath(target, "inner"), joinPath(target, "real"), true));
    const std::string zip = joinPath(root, "l.zip");
    writeFile(zip, buildZip({{"link/evil.txt", "evil"}, {"link/sub/evil2.txt", "evil"}, {"link/made/", ""},
                             {"LINK\\file.txt", "evil"}, {"flink.txt", "replaced"}, {"ok/ok.txt", "ok"},
                             {"inner/in.txt", "in"}})
                       .bytes);
    expectQuietRun(runMany({quoteArgs({"/unzip", zip, target})})[0]);
    EXPECT_EQ(contents(outside), (std::map<std::string, std::string>{{"file.txt", "outside"}}));
    EXPECT_EQ(readFile(joinPath(target, "ok\\ok.txt")), "ok");
    EXPECT_EQ(readFile(joinPath(target, "real\\in.txt")), "in");
    // The link named like the entry is replaced, not written through.
    EXPECT_EQ(readFile(joinPath(target, "flink.txt")), "replaced");
}

TEST(UnzipHostile, NamesFromOtherToolsAndOutsideTheCodePage) {
    const std::string root = makeTempSubdir("names");
    const std::string zip = joinPath(root, "n.zip");
    struct Name {
        std::string stored;
        uint16_t flags;
        std::wstring expected;
    };
    const std::vector<Name> names = {
        // Raw bytes of the OEM code page, as many Windows tools store them.
        {"raw\xE9.txt", 0, widen("raw\xE9.txt", CP_OEMCP)},
        {"raw\x82.txt", 0, widen("raw\x82.txt", CP_OEMCP)},
        {"dir\x81\\in\x94.txt", 0, widen("dir\x81", CP_OEMCP) + L"\\" + widen("in\x94.txt", CP_OEMCP)},
        // UTF-8, with the flag or without it.
        {"caf\xC3\xA9.txt", 0, L"caf\u00E9.txt"},
        {"cjk\xE4\xB8\xAD.txt", 0x0800, L"cjk\u4E2D.txt"},
        {"\xCE\xB1\xCE\xB2/\xE4\xB8\xAD\xE6\x96\x87.txt", 0x0800, L"\u03B1\u03B2\\\u4E2D\u6587.txt"},
        {"emoji\xF0\x9F\x98\x80.txt", 0x0800, L"emoji\U0001F600.txt"},
    };
    std::vector<ZipEntry> entries;
    for (size_t i = 0; i < names.size(); ++i)
        entries.push_back({names[i].stored, "content " + std::to_string(i), 0x20, -1, -1, 0, names[i].flags});
    writeFile(zip, buildZip(entries).bytes);

    // A target below a path longer than MAX_PATH as well.
    std::string deep = joinPath(root, "deep");
    for (int i = 0; i < 30; ++i) deep += "\\folder" + std::to_string(i % 10) + "xyz";
    ASSERT_GT(deep.size(), size_t(MAX_PATH));
    const std::string target = joinPath(root, "t");
    const auto runs = runMany({quoteArgs({"/unzip", zip, target}), quoteArgs({"/unzip", zip, deep})});
    for (const RunResult& r : runs) expectQuietRun(r);
    for (const std::wstring& base : {widen(target), L"\\\\?\\" + widen(deep)})
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(readWide(base + L"\\" + names[i].expected), "content " + std::to_string(i)) << i;
    // Seven entries, seven names: no two of them collapsed into one.
    EXPECT_EQ(wideListing(widen(target)).size(), 7u);
    removeTreeWide(L"\\\\?\\" + widen(joinPath(root, "deep")));
}

TEST(UnzipHostile, ArchivesThatAreNoDiskFilesFailAtOnce) {
    const std::string root = makeTempSubdir("devices");
    const std::string pipe = "\\\\.\\pipe\\batkit-unzip-" + std::to_string(GetCurrentProcessId());
    batkit::win32::FileHandle server(
        CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 4, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(server);
    const std::vector<std::string> inputs = {"COM1", "\\\\.\\COM1", pipe, "CONIN$", "NUL", "\\\\.\\NUL"};
    std::vector<std::string> tails;
    for (size_t i = 0; i < inputs.size(); ++i)
        tails.push_back(quoteArgs({"/unzip", inputs[i], joinPath(root, "t" + std::to_string(i))}));
    RunOptions quick;
    quick.timeoutMs = 15000;
    const std::vector<RunResult> runs = runMany(tails, quick);
    server.reset();
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i]);
        expectQuietRun(runs[i]);
        EXPECT_LT(runs[i].elapsedMs, 10000u);
    }
    EXPECT_EQ(listingWithDots(root), (std::set<std::string>{".", ".."}));
}
