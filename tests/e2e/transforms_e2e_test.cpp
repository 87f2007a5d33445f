// Fingerprints, Base64, ciphers and LZMA packed files through batkit.exe:
// exact output bytes and files, and no stray output on any failure.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "common/base64_text.h"
#include "common/random_bytes.h"
#include "e2e/harness.h"
#include "frontend/numbers.h"
#include "transform/aes.h"
#include "transform/crc32.h"
#include "transform/md5.h"
#include "transform/rc4.h"
#include "transform/sha1.h"

using namespace e2e;

namespace {

// Runs every command line, all expected to print nothing.
void runSilently(const std::vector<std::vector<std::string>>& commands) {
    std::vector<Expected> rows;
    for (const auto& c : commands) rows.emplace_back(quoteArgs(c), "");
    expectOutputs(rows);
}


std::string crcText(const std::string& data) {
    const uint32_t crc = batkit::transform::crc32Update(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return batkit::formatHex(static_cast<int32_t>(crc));
}

}  // namespace

TEST(Fingerprints, DigestsAndFailures) {
    const std::string dir = makeTempSubdir("fp");
    const std::string empty = makeFile(dir, "empty", "");
    const std::string check = makeFile(dir, "check", "123456789");
    // A content whose CRC-32 is below 0x10000000 prints fewer than 8 digits.
    std::string small;
    for (unsigned i = 0;; ++i) {
        small = "x" + std::to_string(i);
        if (batkit::transform::crc32Update(0, reinterpret_cast<const uint8_t*>(small.data()), small.size()) < 0x10000000u) break;
    }
    const std::string smallCrc = makeFile(dir, "small", small);
    // Chunk boundaries (512 KiB, 1 MiB) must not show in the result.
    const std::string big = testdata::randomBytes((1u << 20) + 1, 9);
    const std::string bigPath = makeFile(dir, "big", big);
    // Large files are summed in parallel parts and joined in order: an exact
    // number of chunks, and more chunks than the joining ring has slots.
    const std::string exact = testdata::randomBytes(4u << 19, 10);
    const std::string exactPath = makeFile(dir, "exact", exact);
    const std::string many = testdata::randomBytes((9u << 20) + 3, 11);
    const std::string manyPath = makeFile(dir, "many", many);

    expectOutputs({
        {{"/md5", empty}, "d41d8cd98f00b204e9800998ecf8427e"},
        {{"/sha1", empty}, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {{"/crc32", empty}, "0"},
        {{"/crc32", check}, "FFFFFFFFCBF43926"},
        {{"/md5", check}, "25f9e794323b453885f5181f1b624d0b"},
        {{"/sha1", check}, "f7c3bc1d808e04732adf679965ccc34ca7ae3441"},
        {{"/crc32", smallCrc}, crcText(small)},
        {{"/md5", bigPath}, batkit::transform::md5Hex(big)},
        {{"/sha1", bigPath}, batkit::transform::sha1Hex(big, batkit::transform::Accel::Portable)},
        {{"/crc32", bigPath}, crcText(big)},
        {{"/crc32", exactPath}, crcText(exact)},
        {{"/crc32", manyPath}, crcText(many)},
        {{"/md5", dir}, ""},
        {{"/sha1", joinPath(dir, "missing")}, ""},
        {{"/crc32", ""}, ""},
    });
    EXPECT_LT(crcText(small).size(), 8u);

    // A file another process holds open without sharing cannot be read.
    HANDLE locked = CreateFileA(check.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    expectOutputs({{{"/md5", check}, ""}, {{"/crc32", check}, ""}});
    CloseHandle(locked);
}

TEST(Base64Files, LayoutRoundTripAndFailures) {
    const std::string dir = makeTempSubdir("b64");
    auto path = [&](const std::string& name) { return joinPath(dir, name); };
    // The last size spans more read pieces than there are buffers taking
    // turns, in both directions.
    const std::vector<size_t> sizes = {1, 2, 57, 58, 114, 100000, (9u << 20) + 1};
    std::vector<std::vector<std::string>> encode;
    for (size_t n : sizes) {
        writeFile(path("in" + std::to_string(n)), testdata::randomBytes(n, static_cast<unsigned>(n)));
        encode.push_back({"/base64encode", path("in" + std::to_string(n)), path("t" + std::to_string(n))});
    }
    runSilently(encode);
    const std::map<size_t, size_t> fileSizes = {{1, 6}, {2, 6}, {57, 78}, {58, 84}, {114, 156}};
    std::vector<std::vector<std::string>> decode;
    for (size_t n : sizes) {
        const std::string text = readFile(path("t" + std::to_string(n)));
        const std::string data = readFile(path("in" + std::to_string(n)));
        EXPECT_EQ(text, testdata::base64EncodeText(data)) << n;
        if (fileSizes.count(n)) EXPECT_EQ(text.size(), fileSizes.at(n)) << n;
        decode.push_back({"/base64decode", path("t" + std::to_string(n)), path("out" + std::to_string(n))});
    }
    EXPECT_EQ(readFile(path("t1")).substr(2), "==\r\n");
    EXPECT_EQ(readFile(path("t2")).substr(3), "=\r\n");

    // Other line layouts, the URL-safe alphabet, and texts that must not
    // decode (their output files keep the old content).
    writeFile(path("lf"), "Zm9v\nYmFy");
    writeFile(path("url"), "-_-_\r\n");
    writeFile(path("stray"), "Zm9vY");
    writeFile(path("ends"), "\r\n\r\n");
    writeFile(path("zero"), "");
    writeFile(path("keep"), "old");
    writeFile(path("keep2"), "old2");
    // A stray character behind several pieces of good text fails it all.
    writeFile(path("longstray"), readFile(path("t" + std::to_string(sizes.back()))) + "Q");
    CreateDirectoryA(path("adir").c_str(), nullptr);
    writeFile(path("same"), "foobar");
    decode.push_back({"/base64decode", path("lf"), path("lf.out")});
    decode.push_back({"/base64decode", path("url"), path("url.out")});
    decode.push_back({"/base64decode", path("stray"), path("keep")});
    decode.push_back({"/base64decode", path("longstray"), path("keep2")});
    decode.push_back({"/base64encode", path("in57"), path("adir")});
    decode.push_back({"/base64decode", path("ends"), path("ends.out")});
    decode.push_back({"/base64decode", path("zero"), path("zero.out")});
    decode.push_back({"/base64encode", path("zero"), path("zero.txt")});
    decode.push_back({"/base64encode", dir, path("dir.txt")});
    decode.push_back({"/base64encode", path("same"), path("same")});
    decode.push_back({"/base64encode", path("in57"), joinPath(path("nofolder"), "x")});
    runSilently(decode);
    for (size_t n : sizes) EXPECT_EQ(readFile(path("out" + std::to_string(n))), readFile(path("in" + std::to_string(n))));
    EXPECT_EQ(readFile(path("lf.out")), "foobar");
    EXPECT_EQ(readFile(path("url.out")), "\xfb\xff\xbf");
    EXPECT_EQ(readFile(path("keep")), "old");
    EXPECT_EQ(readFile(path("keep2")), "old2");
    EXPECT_EQ(GetFileAttributesA(path("adir").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(readFile(path("same")), "Zm9vYmFy\r\n");
    EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{});
    for (const char* stray : {"ends.out", "zero.out", "zero.txt", "dir.txt"}) EXPECT_FALSE(fileExists(path(stray))) << stray;
    EXPECT_FALSE(fileExists(path("nofolder")));
}

TEST(CipherFiles, RoundTripsSameFileAndFailures) {
    const std::string dir = makeTempSubdir("cipher");
    auto path = [&](const std::string& name) { return joinPath(dir, name); };
    // The last size spans several read pieces and ends in a partial block.
    const std::vector<size_t> sizes = {1, 15, 16, 17, 32, 33, 100003, (8u << 20) + 17};
    std::vector<std::vector<std::string>> encode, decode;
    for (size_t n : sizes) {
        const std::string s = std::to_string(n);
        writeFile(path("p" + s), testdata::randomBytes(n, static_cast<unsigned>(n) + 1));
        encode.push_back({"/aesencode", path("p" + s), path("a" + s), "pass word"});
        encode.push_back({"/rc4", path("p" + s), path("r" + s), "key"});
        decode.push_back({"/aesdecode", path("a" + s), path("ad" + s), "pass word"});
        decode.push_back({"/rc4", path("r" + s), path("rd" + s), "key"});
    }
    writeFile(path("empty"), "");
    writeFile(path("same"), "unchanged content");
    writeFile(path("twice"), std::string(32, 'z'));
    encode.push_back({"/aesencode", path("twice"), path("twice.aes"), ""});
    encode.push_back({"/rc4", path("p33"), path("copy"), ""});
    encode.push_back({"/aesencode", path("same"), path("same"), "x"});
    encode.push_back({"/rc4", path("same"), path("same"), "x"});
    encode.push_back({"/aesencode", path("empty"), path("empty.out"), "x"});
    encode.push_back({"/rc4", path("missing"), path("missing.out"), "x"});
    encode.push_back({"/aesdecode", dir, path("dir.out"), "x"});
    encode.push_back({"/rc4", path("p16"), joinPath(path("nofolder"), "x"), "x"});
    CreateDirectoryA(path("adir").c_str(), nullptr);
    encode.push_back({"/aesencode", path("p100003"), path("adir"), "x"});
    runSilently(encode);
    runSilently(decode);
    const auto passKey = batkit::transform::aesKeyFromPassword("pass word");
    batkit::transform::Aes256Key pass;
    batkit::transform::aes256ExpandKey(passKey.data(), pass);
    for (size_t n : sizes) {
        const std::string s = std::to_string(n);
        const std::string plain = readFile(path("p" + s));
        std::string aes = plain, rc4 = plain;
        batkit::transform::aesEncodeBuffer(pass, reinterpret_cast<uint8_t*>(aes.data()), n);
        batkit::transform::rc4Transform("key", reinterpret_cast<uint8_t*>(rc4.data()), n);
        EXPECT_TRUE(readFile(path("a" + s)) == aes) << n;
        EXPECT_TRUE(readFile(path("r" + s)) == rc4) << n;
        EXPECT_EQ(readFile(path("ad" + s)), plain) << n;
        EXPECT_EQ(readFile(path("rd" + s)), plain) << n;
    }
    // The key of the empty password, and ECB: equal blocks stay equal.
    const std::string twice = readFile(path("twice.aes"));
    ASSERT_EQ(twice.size(), 32u);
    EXPECT_EQ(twice.substr(0, 16), twice.substr(16));
    const auto raw = batkit::transform::aesKeyFromPassword("");
    batkit::transform::Aes256Key key;
    batkit::transform::aes256ExpandKey(raw.data(), key);
    std::string expected(16, 'z');
    batkit::transform::aes256EncryptBlocks(key, reinterpret_cast<uint8_t*>(expected.data()), 1);
    EXPECT_EQ(twice.substr(0, 16), expected);

    EXPECT_EQ(readFile(path("copy")), readFile(path("p33")));
    EXPECT_EQ(readFile(path("same")), "unchanged content");
    for (const char* stray : {"empty.out", "missing.out", "dir.out", "nofolder"}) EXPECT_FALSE(fileExists(path(stray))) << stray;
    EXPECT_EQ(GetFileAttributesA(path("adir").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{});
}

TEST(LzmaFiles, PackedLayoutRoundTripAndFailures) {
    const std::string dir = makeTempSubdir("lzma");
    auto path = [&](const std::string& name) { return joinPath(dir, name); };
    std::string text;
    while (text.size() < (1u << 24) + 1) text += "line " + std::to_string(text.size() % 1013) + " of a text\r\n";
    text.resize((1u << 24) + 1);
    writeFile(path("text"), text);
    writeFile(path("hundred"), testdata::randomBytes(100, 1));
    writeFile(path("random10k"), testdata::randomBytes(10000, 2));
    writeFile(path("random1m"), testdata::randomBytes(1u << 20, 3));
    writeFile(path("keep"), "old");
    writeFile(path("empty"), "");
    writeFile(path("four"), std::string("\x5d\0\0\0", 4));
    runSilently({
        {"/lzma", path("text"), path("text.pk")},
        {"/lzma", path("hundred"), path("hundred.pk")},
        {"/lzma", path("random10k"), path("random10k.pk")},
        {"/lzma", path("random1m"), path("keep")},
        {"/lzma", path("empty"), path("empty.pk")},
        {"/lzma", dir, path("dir.pk")},
        {"/unlzma", path("four"), path("four.out")},
    });
    const std::string hundred = readFile(path("hundred.pk"));
    ASSERT_GE(hundred.size(), 9u);
    EXPECT_EQ(hundred.substr(0, 5), std::string("\x5d\x00\x00\x00\x01", 5));
    EXPECT_EQ(hundred.substr(hundred.size() - 4), std::string("\x64\x00\x00\x00", 4));
    EXPECT_EQ(readFile(path("keep")), "old");

    const std::string packed = readFile(path("text.pk"));
    writeFile(path("damaged.pk"), packed.substr(0, 5) + std::string(packed.size() - 9, '\x55') + packed.substr(packed.size() - 4));
    writeFile(path("short.pk"), packed.substr(0, packed.size() / 2) + packed.substr(packed.size() - 4));
    writeFile(path("keep2"), "old2");
    writeFile(path("inplace"), readFile(path("hundred")));
    runSilently({
        {"/unlzma", path("text.pk"), path("text.out")},
        {"/unlzma", path("hundred.pk"), path("hundred.out")},
        {"/unlzma", path("random10k.pk"), path("random10k.out")},
        {"/unlzma", path("damaged.pk"), path("damaged.out")},
        {"/unlzma", path("short.pk"), path("short.out")},
        {"/unlzma", path("short.pk"), path("keep2")},
        {"/lzma", path("inplace"), path("inplace")},
    });
    // The packed file may replace its own input, and be restored in place.
    EXPECT_EQ(readFile(path("inplace")), hundred);
    runSilently({{"/unlzma", path("inplace"), path("inplace")}});
    EXPECT_EQ(readFile(path("inplace")), readFile(path("hundred")));
    EXPECT_EQ(readFile(path("keep2")), "old2");
    EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{});
    EXPECT_EQ(readFile(path("text.out")), text);
    EXPECT_EQ(readFile(path("hundred.out")), readFile(path("hundred")));
    EXPECT_EQ(readFile(path("random10k.out")), readFile(path("random10k")));
    for (const char* stray : {"empty.pk", "dir.pk", "four.out", "damaged.out", "short.out"})
        EXPECT_FALSE(fileExists(path(stray))) << stray;
}

// A restored file larger than the decoder's window (the 16 MiB dictionary
// and the writer's 4 MiB), so the window wraps while the writer thread is
// still writing from it.
TEST(LzmaFiles, RestoresFilesLargerThanTheWindow) {
    const std::string dir = makeTempSubdir("lzmawide");
    auto path = [&](const std::string& name) { return joinPath(dir, name); };
    std::string text;
    for (size_t i = 0; text.size() < (23u << 20) + 7; ++i)
        text += "row " + std::to_string(i % 4099) + " block " + std::to_string(i / 100000) + "\r\n";
    text.resize((23u << 20) + 7);
    writeFile(path("wide"), text);
    runSilently({{"/lzma", path("wide"), path("wide.pk")}});
    runSilently({{"/unlzma", path("wide.pk"), path("wide.out")}});
    EXPECT_LT(readFile(path("wide.pk")).size(), text.size() / 20);
    EXPECT_TRUE(readFile(path("wide.out")) == text);
    EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{});
}

// Every command that reads a file's bytes reads a file that another program
// holds open for writing (a log file) as it is; a file held without any
// sharing gives what a missing file gives: nothing printed, no output.
TEST(TransformFiles, FilesInUseAreReadAsTheyAre) {
    const std::string dir = makeTempSubdir("inuse");
    auto path = [&](const std::string& name) { return joinPath(dir, name); };
    // More than 2 MiB, so /crc32 reads it with several handles at once;
    // text, so that it packs.
    std::string log;
    while (log.size() < (3u << 20) + 5) log += "12:00:0" + std::to_string(log.size() % 10) + " entry " +
                                              std::to_string(log.size() * 7919 % 100003) + "\r\n";
    writeFile(path("free"), log);
    runSilently({{"/base64encode", path("free"), path("free.b64")},
                 {"/aesencode", path("free"), path("free.aes"), "pw"},
                 {"/lzma", path("free"), path("free.pk")}});
    ASSERT_FALSE(readFile(path("free.pk")).empty());
    // The same inputs again, each held open by another process.
    for (const char* kind : {"in", "shut"}) {
        writeFile(path(std::string(kind)), log);
        writeFile(path(std::string(kind) + ".b64"), readFile(path("free.b64")));
        writeFile(path(std::string(kind) + ".aes"), readFile(path("free.aes")));
        writeFile(path(std::string(kind) + ".pk"), readFile(path("free.pk")));
    }
    auto commands = [&](const std::string& kind, bool readable) {
        const std::string in = path(kind);
        const std::string md5 = readable ? batkit::transform::md5Hex(log) : "", sha1 = readable ? batkit::transform::sha1Hex(log) : "";
        return std::vector<Expected>{
            {{"/md5", in}, md5},
            {{"/sha1", in}, sha1},
            {{"/crc32", in}, readable ? crcText(log) : ""},
            {{"/base64encode", in, in + ".b64.out"}, ""},
            {{"/base64decode", in + ".b64", in + ".b64d.out"}, ""},
            {{"/aesencode", in, in + ".aes.out", "pw"}, ""},
            {{"/aesdecode", in + ".aes", in + ".aesd.out", "pw"}, ""},
            {{"/rc4", in, in + ".rc4.out", "k"}, ""},
            {{"/lzma", in, in + ".pk.out"}, ""},
            {{"/unlzma", in + ".pk", in + ".unpk.out"}, ""},
        };
    };
    {
        // A log writer: write access, sharing reading and writing.
        std::vector<std::unique_ptr<HeldFile>> held;
        for (const char* name : {"in", "in.b64", "in.aes", "in.pk"}) {
            held.push_back(std::make_unique<HeldFile>(path(name), "w", "rw"));
            ASSERT_TRUE(held.back()->held()) << name;
        }
        // An editor that shares nothing.
        for (const char* name : {"shut", "shut.b64", "shut.aes", "shut.pk"}) {
            held.push_back(std::make_unique<HeldFile>(path(name), "rw", "-"));
            ASSERT_TRUE(held.back()->held()) << name;
        }
        std::vector<Expected> checks = commands("in", true);
        for (const Expected& c : commands("shut", false)) checks.push_back(c);
        expectOutputs(checks);
    }
    EXPECT_EQ(readFile(path("in.b64.out")), readFile(path("free.b64")));
    EXPECT_EQ(readFile(path("in.aes.out")), readFile(path("free.aes")));
    EXPECT_EQ(readFile(path("in.pk.out")), readFile(path("free.pk")));
    for (const char* restored : {"in.b64d.out", "in.aesd.out", "in.unpk.out"})
        EXPECT_TRUE(readFile(path(restored)) == log) << restored;
    std::string rc4 = log;
    batkit::transform::rc4Transform("k", reinterpret_cast<uint8_t*>(rc4.data()), rc4.size());
    EXPECT_TRUE(readFile(path("in.rc4.out")) == rc4);
    for (const char* none : {"shut.b64.out", "shut.b64d.out", "shut.aes.out", "shut.aesd.out", "shut.rc4.out",
                             "shut.pk.out", "shut.unpk.out"})
        EXPECT_FALSE(fileExists(path(none))) << none;
    EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{});
}

// An existing output with the read-only attribute keeps its bytes and its
// attribute: every transform and /screenshot fail as for an output that
// cannot be created, and leave no temporary file.
TEST(TransformFiles, ReadOnlyOutputsAreLeftAsTheyAre) {
    const std::string dir = makeTempSubdir("readonly");
    auto path = [&](const std::string& name) { return joinPath(dir, name); };
    writeFile(path("plain"), std::string(5000, 'p') + "tail");
    runSilently({{"/base64encode", path("plain"), path("plain.b64")},
                 {"/aesencode", path("plain"), path("plain.aes"), "pw"},
                 {"/lzma", path("plain"), path("plain.pk")}});
    const std::vector<std::vector<std::string>> commands = {
        {"/base64encode", path("plain"), path("ro1")},  {"/base64decode", path("plain.b64"), path("ro2")},
        {"/aesencode", path("plain"), path("ro3"), "pw"}, {"/aesdecode", path("plain.aes"), path("ro4"), "pw"},
        {"/rc4", path("plain"), path("ro5"), "k"},       {"/lzma", path("plain"), path("ro6")},
        {"/unlzma", path("plain.pk"), path("ro7")},      {"/screenshot", path("ro8")},
    };
    for (const auto& c : commands) {
        const std::string out = c.back() == "pw" || c.back() == "k" ? c[2] : c.back();
        ASSERT_TRUE(writeFile(out, "old " + out));
        ASSERT_TRUE(SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_READONLY));
    }
    runSilently(commands);
    for (const auto& c : commands) {
        const std::string out = c.back() == "pw" || c.back() == "k" ? c[2] : c.back();
        EXPECT_EQ(readFile(out), "old " + out) << c[0];
        EXPECT_TRUE(GetFileAttributesA(out.c_str()) & FILE_ATTRIBUTE_READONLY) << c[0];
    }
    EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{});
    // The same commands write once the attribute is gone.
    for (const auto& c : commands) {
        const std::string out = c.back() == "pw" || c.back() == "k" ? c[2] : c.back();
        SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    runSilently(commands);
    EXPECT_EQ(readFile(path("ro2")), readFile(path("plain")));
    EXPECT_EQ(readFile(path("ro7")), readFile(path("plain")));
    EXPECT_EQ(readFile(path("ro8")).substr(0, 2), "BM");
}

// Inputs and outputs in a folder whose path is longer than MAX_PATH.
TEST(TransformFiles, PathsPastMaxPath) {
    // The test's own calls need the wide API for such paths.
    auto extended = [](const std::string& path) {
        const std::string full = "\\\\?\\" + path;
        return std::wstring(full.begin(), full.end());  // the test folder's path is ASCII
    };
    std::string dir = makeTempSubdir("long");
    for (int i = 0; i < 5; ++i) {
        dir += "\\" + std::string(60, char('k' + i));
        ASSERT_TRUE(CreateDirectoryW(extended(dir).c_str(), nullptr));
    }
    ASSERT_GT(dir.size(), size_t(MAX_PATH));
    const std::string data = testdata::randomBytes(1000, 3);
    const HANDLE h = CreateFileW(extended(dir + "\\in").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, data.data(), DWORD(data.size()), &put, nullptr);
    CloseHandle(h);
    runSilently({{"/base64encode", dir + "\\in", dir + "\\in.b64"}});
    runSilently({{"/base64decode", dir + "\\in.b64", dir + "\\back"}});
    expectOutputs({{{"/md5", dir + "\\back"}, batkit::transform::md5Hex(data)}, {{"/crc32", dir + "\\in"}, crcText(data)}});
    for (const char* name : {"\\in", "\\in.b64", "\\back"}) DeleteFileW(extended(dir + name).c_str());
    for (int i = 0; i < 5; ++i) {
        RemoveDirectoryW(extended(dir).c_str());
        dir.resize(dir.rfind('\\'));
    }
}
