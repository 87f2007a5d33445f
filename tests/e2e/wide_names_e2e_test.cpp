// File names in every language through batkit.exe, started with the exact
// UTF-16 command line cmd.exe passes: Cyrillic, CJK, Greek, a character
// outside the BMP and a mix, each checked against the same command on an
// ASCII-named copy.
#include "e2e/loopback.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include "common/random_bytes.h"
#include "e2e/harness.h"
#include "win32/handle.h"

using namespace e2e;

namespace {

bool existsWide(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

// The stems: Cyrillic, CJK, Greek, an emoji (a surrogate pair) and a mix.
const std::vector<std::wstring> kStems = {L"\x0444\x0430\x0439\x043B", L"\x4E2D\x6587", L"\x03B1\x03B2\x03B3",
                                          L"emoji_\xD83D\xDE00", L"mixed_\x00E9\x20AC\x0416", L"ascii"};

}  // namespace

TEST(WideNames, EveryFileCommandReachesEveryName) {
    const SocketLayer sockets;
    const std::wstring dir = widen(makeTempSubdir("wide"));
    const std::string data = testdata::randomBytes(70000, 24) + std::string(30000, 'a');
    LoopbackServer server(std::vector<Conversation>(kStems.size(),
                                                     Conversation{{{0, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}}}));
    std::vector<std::wstring> tails;
    for (const std::wstring& stem : kStems) {
        const std::wstring base = dir + L"\\" + stem;
        ASSERT_TRUE(writeFileW(base + L".txt", data));
        ASSERT_TRUE(writeFileW(base + L".ini", "color = blue\r\n"));
        CreateDirectoryW((base + L"_folder").c_str(), nullptr);
        ASSERT_TRUE(writeFileW(base + L"_folder\\inner.txt", "inner"));
        const std::wstring in = quoted(base + L".txt");
        for (const wchar_t* command : {L"/md5", L"/sha1", L"/sha256", L"/crc32"}) tails.push_back(std::wstring(command) + L" " + in);
        tails.push_back(L"/base64encode " + in + L" " + quoted(base + L".b64"));
        tails.push_back(L"/aesencode " + in + L" " + quoted(base + L".aes") + L" pw");
        tails.push_back(L"/rc4 " + in + L" " + quoted(base + L".rc4") + L" key");
        tails.push_back(L"/lzma " + in + L" " + quoted(base + L".lz"));
        tails.push_back(L"/zip " + quoted(base + L"_folder") + L" " + quoted(base + L".zip"));
        tails.push_back(L"/readpreferencevalue " + quoted(base + L".ini") + L" color");
        tails.push_back(L"/writepreferencevalue " + quoted(base + L".ini") + L" size 9");
        tails.push_back(L"/download " + widen(server.url("/x")) + L" " + quoted(base + L".dl"));
        tails.push_back(L"/findexecutable " + quoted(base + L".txt"));
    }
    RunOptions o;
    o.timeoutMs = 60000;
    const std::vector<RunResult> first = runManyWide(tails, o);
    const size_t perStem = tails.size() / kStems.size();
    for (size_t i = 0; i < first.size(); ++i) expectQuiet(first[i], std::to_string(i));
    // The same outputs as for the ASCII name.
    const size_t ascii = (kStems.size() - 1) * perStem;
    ASSERT_EQ(first[ascii].out.size(), 32u);  // the MD5 of the ASCII copy
    for (size_t s = 0; s + 1 < kStems.size(); ++s) {
        SCOPED_TRACE(s);
        for (size_t k = 0; k < perStem; ++k) EXPECT_EQ(first[s * perStem + k].out, first[ascii + k].out) << k;
        const std::wstring base = dir + L"\\" + kStems[s], asciiBase = dir + L"\\ascii";
        for (const wchar_t* ext : {L".b64", L".aes", L".rc4", L".lz", L".ini", L".dl"})
            EXPECT_TRUE(readFileW(base + ext) == readFileW(asciiBase + ext)) << s << " " << std::string(ext, ext + wcslen(ext));
        EXPECT_TRUE(existsWide(base + L".zip"));
    }

    // The way back: every restored file under its own name, and the tree
    // unpacked into a folder of that name.
    std::vector<std::wstring> back;
    for (const std::wstring& stem : kStems) {
        const std::wstring base = dir + L"\\" + stem;
        back.push_back(L"/base64decode " + quoted(base + L".b64") + L" " + quoted(base + L".from64"));
        back.push_back(L"/aesdecode " + quoted(base + L".aes") + L" " + quoted(base + L".fromaes") + L" pw");
        back.push_back(L"/unlzma " + quoted(base + L".lz") + L" " + quoted(base + L".fromlz"));
        back.push_back(L"/unzip " + quoted(base + L".zip") + L" " + quoted(base + L"_unpacked"));
        back.push_back(L"/readpreferencevalue " + quoted(base + L".ini") + L" size");
    }
    const std::vector<RunResult> second = runManyWide(back, o);
    for (size_t s = 0; s < kStems.size(); ++s) {
        SCOPED_TRACE(s);
        const std::wstring base = dir + L"\\" + kStems[s];
        for (const wchar_t* ext : {L".from64", L".fromaes", L".fromlz"}) EXPECT_TRUE(readFileW(base + ext) == data);
        EXPECT_EQ(readFileW(base + L"_unpacked\\inner.txt"), "inner");
        EXPECT_EQ(second[s * 5 + 4].out, "9");
    }

    // The commands that make a file of a program, a shortcut or the screen.
    std::vector<std::wstring> made;
    const std::wstring program = widen(joinPath(buildDir(), "color_window.exe"));
    for (const std::wstring& stem : kStems) {
        const std::wstring base = dir + L"\\" + stem;
        made.push_back(L"/makeadmin " + quoted(program) + L" " + quoted(base + L"_admin.exe") + L" 0");
        made.push_back(L"/makeshortcut " + quoted(program) + L" " + quoted(base + L".lnk") + L" -x " + quoted(stem) +
                       L" " + quoted(dir));
        made.push_back(L"/screenshot " + quoted(base + L".bmp"));
    }
    const std::vector<RunResult> third = runManyWide(made, o);
    for (size_t s = 0; s < kStems.size(); ++s) {
        SCOPED_TRACE(s);
        const std::wstring base = dir + L"\\" + kStems[s];
        EXPECT_EQ(third[s * 3].out, "1");
        EXPECT_EQ(readFileW(base + L"_admin.exe").substr(0, 2), "MZ");
        EXPECT_TRUE(existsWide(base + L".lnk"));
        EXPECT_EQ(readFileW(base + L".bmp").substr(0, 2), "BM");
    }
}

// A name the code page cannot hold comes back from the system as "?" where
// it cannot be written, never as a different name.
TEST(WideNames, NamesFromTheSystemUseQuestionMarks) {
    if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of code page 1252";
    const std::wstring dir = widen(makeTempSubdir("wide_back")) + L"\\\x03B1\x03B2_\x00E9";
    ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
    const RunResult made = runWide(L"/tempfile " + quoted(dir));
    expectQuiet(made);
    const std::string folder = made.out.substr(0, made.out.rfind('\\'));
    EXPECT_EQ(folder.substr(folder.rfind('\\') + 1), "??_\xE9");
    WIN32_FIND_DATAW found;
    const batkit::win32::FindHandle h(FindFirstFileW((dir + L"\\*.tmp").c_str(), &found));
    EXPECT_TRUE(h) << "no temporary file was made in the folder";
}
