// Fingerprints, Base64, ciphers and LZMA packed files through batkit.exe:
// exact output bytes and files, and no stray output on any failure.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "common/base64_text.h"
#include "common/random_bytes.h"
#include "e2e/harness.h"
#include "frontend/numbers.h"
#include "transform/codec/aes.h"
#include "transform/digest/crc32.h"
#include "transform/digest/md5.h"
#include "transform/codec/rc4.h"
#include "transform/digest/sha1.h"
#include "win32/handle.h"

using namespace e2e;

namespace {

// Runs every command line, all expected to print nothing.
void runSilently(const std::vector<std::vector<std::string>>& commands) {
    // Pairs each quoted command line with an empty expected output. The commands passed here leave
    // their real result in files, which the callers read back afterwards.
    std::vector<Expected> rows;
    for (const auto& c : commands) rows.emplace_back(quoteArgs(c), "");
    expectOutputs(rows);
}


// The checksum is cast to a signed 32-bit value before it is formatted, so a value with its top
// bit set is sign-extended: 0xCBF43926 becomes FFFFFFFFCBF43926, the text expected below for
// "123456789". Values under 0x80000000 keep just their own digits.
std::string crcText(const std::string& data) {
    const uint32_t crc = batkit::transform::crc32Update(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return batkit::formatHex(static_cast<int32_t>(crc));
}

}  // namespace

// The two small contents are checked against literal digests. The generated ones are checked
// against the digest functions run on the same bytes in memory, so a difference points at how the
// program reads and splits the file.
TEST(Fingerprints, DigestsAndFailures) {
    const std::string dir = makeTempSubdir("fp");
    const std::string empty = makeFile(dir, "empty", "");
    const std::string check = makeFile(dir, "check", "123456789");
    // A content whose CRC-32 is below 0x10000000 prints fewer than 8 digits.
    std::string small;
    // Tries x0, x1, x2 and so on until the top four bits of the CRC are zero. About one value in
    // sixteen qualifies, so the search is short, and it finds the same text on each run.
    for (unsigned i = 0;; ++i) {
        small = "x" + std::to_string(i);
        if (batkit::transform::crc32Update(0, reinterpret_cast<const uint8_t*>(small.data()), small.size()) < 0x10000000u) break;
    }
    const std::string smallCrc = makeFile(dir, "small", small);
    // Chunk boundaries (512 KiB, 1 MiB) must not show in the result.
    const std::string big = testdata::randomBytes((1u << 20) + 1, 9);
    // 1048577 bytes are two full 512 KiB chunks and a third chunk of a single byte.
    const std::string bigPath = makeFile(dir, "big", big);
    // Large files are summed in parallel parts and joined in order: an exact
    // number of chunks, and more chunks than the joining ring has slots.
    const std::string exact = testdata::randomBytes(4u << 19, 10);
    // 4u << 19 is 2097152 bytes, exactly four 512 KiB chunks with no remainder.
    const std::string exactPath = makeFile(dir, "exact", exact);
    const std::string many = testdata::randomBytes((9u << 20) + 3, 11);
    // 9 MiB and 3 bytes make eighteen full chunks and a last one of 3 bytes.
    const std::string manyPath = makeFile(dir, "many", many);

    // This batch must run before the file "check" is locked below, because its digests are read
    // here. The SHA-1 reference is computed with the portable code, so whatever path the program
    // takes must agree with it.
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
    // Confirms that the search found a useful case: a value below 0x10000000 has at most seven
    // hexadecimal digits, so its row above would fail if the program padded to eight.
    EXPECT_LT(crcText(small).size(), 8u);

    // A file another process holds open without sharing cannot be read.
    const batkit::win32::FileHandle locked(
        CreateFileA(check.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    // If the exclusive open failed, the next commands would print digests and the test would fail
    // for a misleading reason. The handle stays open until the end of the scope, so it covers
    // them.
    ASSERT_TRUE(locked);
    // The same file gave digests in the batch above, so the empty output here comes from the lock
    // alone.
    expectOutputs({{{"/md5", check}, ""}, {{"/crc32", check}, ""}});
}

// Encoding and decoding are two batches because the second reads the files written by the first.
// The edge cases are added to the decoding batch, and all their results are checked after it has
// ended.
TEST(Base64Files, LayoutRoundTripAndFailures) {
    const std::string dir = makeTempSubdir("b64");
    auto path = [&](const std::string& name) { return joinPath(dir, name); };
    // The last size spans more read pieces than there are buffers taking
    // turns, in both directions.
    const std::vector<size_t> sizes = {1, 2, 57, 58, 114, 100000, (9u << 20) + 1};
    std::vector<std::vector<std::string>> encode;
    for (size_t n : sizes) {
        // The size also serves as the seed, so each input has its own content and is the same on
        // every run.
        writeFile(path("in" + std::to_string(n)), testdata::randomBytes(n, static_cast<unsigned>(n)));
        encode.push_back({"/base64encode", path("in" + std::to_string(n)), path("t" + std::to_string(n))});
    }
    runSilently(encode);
    // A line holds 57 bytes as 76 characters and ends in CR LF. So 57 bytes give 78, 58 bytes give
    // 78 + 4 + 2 = 84, and 114 bytes give two full lines, 156. One or two bytes give one padded
    // group and a line end, 6.
    const std::map<size_t, size_t> fileSizes = {{1, 6}, {2, 6}, {57, 78}, {58, 84}, {114, 156}};
    std::vector<std::vector<std::string>> decode;
    for (size_t n : sizes) {
        const std::string text = readFile(path("t" + std::to_string(n)));
        const std::string data = readFile(path("in" + std::to_string(n)));
        EXPECT_EQ(text, testdata::base64EncodeText(data)) << n;
        // The larger sizes have no entry in the table; for them the comparison with the reference
        // text above also settles the length.
        if (fileSizes.count(n)) EXPECT_EQ(text.size(), fileSizes.at(n)) << n;
        decode.push_back({"/base64decode", path("t" + std::to_string(n)), path("out" + std::to_string(n))});
    }
    // One byte needs two characters and two padding signs; two bytes, on the next line, need three
    // characters and one sign.
    EXPECT_EQ(readFile(path("t1")).substr(2), "==\r\n");
    EXPECT_EQ(readFile(path("t2")).substr(3), "=\r\n");

    // Other line layouts, the URL-safe alphabet, and texts that must not
    // decode (their output files keep the old content).
    writeFile(path("lf"), "Zm9v\nYmFy");
    // In the URL-safe alphabet "-" is 62 and "_" is 63. The four 6-bit values 62, 63, 62, 63 join
    // into the 24 bits of FB FF BF, the bytes expected below.
    writeFile(path("url"), "-_-_\r\n");
    // The first four characters decode to "foo", but the fifth carries only 6 bits, less than a
    // byte, so the text as a whole is refused.
    writeFile(path("stray"), "Zm9vY");
    writeFile(path("ends"), "\r\n\r\n");
    writeFile(path("zero"), "");
    // The old content is what proves the rule: a decoder that opened its output before knowing the
    // input was good would leave this file empty or partly written.
    writeFile(path("keep"), "old");
    writeFile(path("keep2"), "old2");
    // A stray character behind several pieces of good text fails it all.
    writeFile(path("longstray"), readFile(path("t" + std::to_string(sizes.back()))) + "Q");
    // A directory stands where an output file should go, so the command has nothing it may
    // replace.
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
    // Input and output are the same path. The whole input has to be read before it is replaced:
    // "foobar" must end up as "Zm9vYmFy" and a line end.
    decode.push_back({"/base64encode", path("same"), path("same")});
    // The folder of the output path does not exist, and the check at the end makes sure that the
    // command did not create it.
    decode.push_back({"/base64encode", path("in57"), joinPath(path("nofolder"), "x")});
    runSilently(decode);
    for (size_t n : sizes) EXPECT_EQ(readFile(path("out" + std::to_string(n))), readFile(path("in" + std::to_string(n))));
    EXPECT_EQ(readFile(path("lf.out")), "foobar");
    EXPECT_EQ(readFile(path("url.out")), "\xfb\xff\xbf");
    EXPECT_EQ(readFile(path("keep")), "old");
    EXPECT_EQ(readFile(path("keep2")), "old2");
    // Compares the complete attribute value, so the path must still be a directory and have gained
    // no other attribute.
    EXPECT_EQ(GetFileAttributesA(path("adir").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(readFile(path("same")), "Zm9vYmFy\r\n");
    // Covers the failed commands as well as the successful ones: neither may leave a temporary
    // file in the folder.
    EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{});
    for (const char* stray : {"ends.out", "zero.out", "zero.txt", "dir.txt"}) EXPECT_FALSE(fileExists(path(stray))) << stray;
    EXPECT_FALSE(fileExists(path("nofolder")));
}

// The small sizes sit on both sides of the 16-byte AES block: 15, 16 and 17, then 32 and 33. Every
// output is compared with the in-memory cipher and then with the original after decoding.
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
        // RC4 combines the data with a key stream, so running the same command with the same key a
        // second time restores the plain text.
        decode.push_back({"/rc4", path("r" + s), path("rd" + s), "key"});
    }
    writeFile(path("empty"), "");
    writeFile(path("same"), "unchanged content");
    // Two identical 16-byte blocks, which makes the block mode visible in the output.
    writeFile(path("twice"), std::string(32, 'z'));
    encode.push_back({"/aesencode", path("twice"), path("twice.aes"), ""});
    // With an empty key /rc4 is expected to copy its input unchanged.
    encode.push_back({"/rc4", path("p33"), path("copy"), ""});
    // Unlike /base64encode and /lzma, the cipher commands are expected to leave a file alone when
    // it is named as both input and output.
    encode.push_back({"/aesencode", path("same"), path("same"), "x"});
    encode.push_back({"/rc4", path("same"), path("same"), "x"});
    encode.push_back({"/aesencode", path("empty"), path("empty.out"), "x"});
    encode.push_back({"/rc4", path("missing"), path("missing.out"), "x"});
    encode.push_back({"/aesdecode", dir, path("dir.out"), "x"});
    encode.push_back({"/rc4", path("p16"), joinPath(path("nofolder"), "x"), "x"});
    CreateDirectoryA(path("adir").c_str(), nullptr);
    encode.push_back({"/aesencode", path("p100003"), path("adir"), "x"});
    // The decoding batch reads the a and r files that this one writes, so the two cannot be
    // merged.
    runSilently(encode);
    runSilently(decode);
    const auto passKey = batkit::transform::aesKeyFromPassword("pass word");
    batkit::transform::Aes256Key pass;
    batkit::transform::aes256ExpandKey(passKey.data(), pass);
    for (size_t n : sizes) {
        const std::string s = std::to_string(n);
        const std::string plain = readFile(path("p" + s));
        // Both buffers start as copies of the plain text and are transformed in place. Their
        // length stays n, so the comparison also requires the encrypted file to be as long as its
        // input, even for 1 or 17 bytes.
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
    // Encrypts a single block with the bare block routine, so the key made from the empty password
    // is checked without the file command's own handling of lengths.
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
    // The loop adds whole lines and overshoots, so the text is cut to exactly 16 MiB and one byte,
    // one more than the 16 MiB dictionary.
    text.resize((1u << 24) + 1);
    writeFile(path("text"), text);
    writeFile(path("hundred"), testdata::randomBytes(100, 1));
    writeFile(path("random10k"), testdata::randomBytes(10000, 2));
    // One MiB of random bytes is expected to leave its output file with the old content, whereas
    // the 10000 random bytes above must pack and come back.
    writeFile(path("random1m"), testdata::randomBytes(1u << 20, 3));
    writeFile(path("keep"), "old");
    writeFile(path("empty"), "");
    // A packed file has 5 header bytes and 4 size bytes, so 4 bytes cannot hold even an empty one.
    // The explicit length keeps the zero bytes in the string.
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
    // The header is the LZMA property byte 5D followed by the dictionary size, low byte first: 00
    // 00 00 01 is 0x01000000, or 16 MiB.
    EXPECT_EQ(hundred.substr(0, 5), std::string("\x5d\x00\x00\x00\x01", 5));
    // The last four bytes are the unpacked size, low byte first: 64 hexadecimal is 100.
    EXPECT_EQ(hundred.substr(hundred.size() - 4), std::string("\x64\x00\x00\x00", 4));
    EXPECT_EQ(readFile(path("keep")), "old");

    const std::string packed = readFile(path("text.pk"));
    // Keeps the 5 header bytes and the 4 size bytes and overwrites all between them, so the file
    // has its right length and promises a right size, but its stream is garbage.
    writeFile(path("damaged.pk"), packed.substr(0, 5) + std::string(packed.size() - 9, '\x55') + packed.substr(packed.size() - 4));
    // Half of the stream with the true size behind it: the data runs out long before the promised
    // 16 MiB and one byte are restored.
    writeFile(path("short.pk"), packed.substr(0, packed.size() / 2) + packed.substr(packed.size() - 4));
    writeFile(path("keep2"), "old2");
    // The same content as "hundred", so packing it in place must give the very bytes of
    // hundred.pk.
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
    // A batch of its own, because it needs the packed form that the previous batch left under this
    // name and then overwrites it.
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
    // At 23 MiB and 7 bytes the text exceeds the 20 MiB window by a little over 3 MiB, so its end
    // is decoded into space that already held the beginning.
    const std::string dir = makeTempSubdir("lzmawide");
    auto path = [&](const std::string& name) { return joinPath(dir, name); };
    std::string text;
    // The row number repeats after 4099 rows and the block number changes every 100000, which
    // gives text that packs well but is not one constant pattern.
    for (size_t i = 0; text.size() < (23u << 20) + 7; ++i)
        text += "row " + std::to_string(i % 4099) + " block " + std::to_string(i / 100000) + "\r\n";
    text.resize((23u << 20) + 7);
    writeFile(path("wide"), text);
    runSilently({{"/lzma", path("wide"), path("wide.pk")}});
    runSilently({{"/unlzma", path("wide.pk"), path("wide.out")}});
    // The packed file must stay below 24117255 / 20 = 1205862 bytes, so a file merely stored would
    // fail here even if it came back intact.
    EXPECT_LT(readFile(path("wide.pk")).size(), text.size() / 20);
    EXPECT_TRUE(readFile(path("wide.out")) == text);
    EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{});
}
