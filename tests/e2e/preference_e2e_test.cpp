// /readpreferencevalue and /writepreferencevalue through batkit.exe: the
// exact bytes written back, files left alone, and concurrent writers.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/harness.h"
#include "win32/handle.h"

using namespace e2e;

TEST(Preferences, WriteBackBytes) {
    struct Case {
        const char* name;
        std::string before;
        std::string key, value;
        std::string after;
    };
    const std::string mark = "\xEF\xBB\xBF";
    const std::vector<Case> cases = {
        {"LF", "a=1\n[x]\nb=2\n", "c", "3", "a = 1\r\nc = 3\r\n[x]\r\nb = 2\r\n"},
        {"CR LF", ";note\r\n\r\nColor = red\r\n[main]\r\ncolor = red\r\n", "COLOR", "blue",
         "; note\r\nCOLOR = blue\r\n[main]\r\ncolor = red\r\n"},
        {"CR", "k =  v  \rk = 2\r", "k", " new ", "k =  new \r\nk = 2\r\n"},
        {"mark LF", mark + "k=1\n", "name", "\xE9t\xE9", mark + "\r\nk = 1\r\nname = \xC3\xA9t\xC3\xA9\r\n"},
        {"mark CR LF", mark + "\r\n[g]\r\n", "k", "v", mark + "\r\nk = v\r\n[g]\r\n"},
        {"mark only", mark, "k", "v", mark + "\r\nk = v\r\n"},
        {"longer file shrinks", "k = " + std::string(200, 'x') + "\r\n", "k", "y", "k = y\r\n"},
        {"empty file", "", "key", "value", "key = value\r\n"},
        // Normal form: blank lines go, text after "]" goes, a line without
        // "=" gains " = ", blanks at the line start and around "=" become
        // the one form; the value's trailing blanks stay.
        {"normal form", "\r\n  x\n\n\t;c \n[g]  tail ] \n  y =\t2 \n", "k", "v",
         "x = \r\n; c \r\nk = v\r\n[g]\r\ny = 2 \r\n"},
    };
    std::string dir = makeTempSubdir("prefs");
    std::vector<std::string> tails, files;
    for (size_t i = 0; i < cases.size(); ++i) {
        files.push_back(joinPath(dir, "p" + std::to_string(i) + ".ini"));
        writeFile(files[i], cases[i].before);
        tails.push_back(quoteArgs({"/writepreferencevalue", files[i], cases[i].key, cases[i].value}));
    }
    std::vector<RunResult> results = runMany(tails);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(results[i].out, "");
        EXPECT_EQ(results[i].exitCode, 0u);
        EXPECT_EQ(readFile(files[i]), cases[i].after);
    }
}

TEST(Preferences, ReadValuesAndLeaveFilesAlone) {
    std::string dir = makeTempSubdir("read");
    const std::string content =
        "\xEF\xBB\xBF  ; settings \n\nColor =   spaced out \t\nurl = a=b\r\n=empty\rsign = \xE2\x82\xAC\n"
        "name = \xC3\xA9\n[main]\nlater = 1\n";
    std::string file = joinPath(dir, "s.ini");
    writeFile(file, content);
    std::string missing = joinPath(dir, "missing.ini");
    expectOutputs({
        {{"/readpreferencevalue", file, "COLOR"}, "spaced out"},
        {{"/readpreferencevalue", file, "url"}, "a=b"},
        {{"/readpreferencevalue", file, ""}, "empty"},
        {{"/readpreferencevalue", file, "sign"}, "\x80"},  // the euro sign of code page 1252
        {{"/readpreferencevalue", file, "name"}, "\xE9"},
        {{"/readpreferencevalue", file, "later"}, ""},
        {{"/readpreferencevalue", file, "main"}, ""},
        {{"/readpreferencevalue", missing, "k"}, ""},
    });
    EXPECT_FALSE(fileExists(missing));
    EXPECT_EQ(readFile(file), content);

    // A file another process holds so that batkit can only read it: the
    // writer waits for it a bounded time, then takes the value in memory
    // only, and the bytes stay. The holder either reads (batkit's second,
    // read-only attempt succeeds) or writes too (its third attempt does).
    const DWORD holders[][2] = {{GENERIC_READ, FILE_SHARE_READ},
                                {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE}};
    std::vector<std::string> files, held;
    std::vector<batkit::win32::FileHandle> handles;
    for (int i = 0; i < 2; ++i) {
        files.push_back(joinPath(dir, "held" + std::to_string(i) + ".ini"));
        writeFile(files[i], "k=1\n\n");
        handles.emplace_back(
            CreateFileA(files[i].c_str(), holders[i][0], holders[i][1], nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(handles[i]);
        held.push_back(quoteArgs({"/writepreferencevalue", files[i], "k", "2"}));
        held.push_back(quoteArgs({"/readpreferencevalue", files[i], "k"}));
    }
    std::vector<RunResult> ro = runMany(held);
    handles.clear();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ro[2 * i].out, "");
        EXPECT_FALSE(ro[2 * i].timedOut);
        EXPECT_EQ(ro[2 * i + 1].out, "1");
        EXPECT_EQ(readFile(files[i]), "k=1\n\n");
    }
}

TEST(Preferences, CreatesFilesOnlyWhenWriting) {
    std::string dir = makeTempSubdir("create");
    std::string fresh = joinPath(dir, "new.ini");
    std::string nowhere = joinPath(dir, "no\\such\\dir.ini");
    runMany({quoteArgs({"/writepreferencevalue", fresh, "key", "value"}),
             quoteArgs({"/writepreferencevalue", nowhere, "key", "value"})});
    EXPECT_EQ(readFile(fresh), "key = value\r\n");
    EXPECT_FALSE(fileExists(nowhere));
}

TEST(Preferences, ConcurrentWritersKeepEveryValue) {
    // Twenty writers at once on a missing file, on a present one, and on one
    // that another writer holds open for a moment as they start.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        std::string dir = makeTempSubdir("parallel");
        std::string file = joinPath(dir, "shared.ini");
        if (variant > 0) writeFile(file, "[tail]\nx = 1\n");
        batkit::win32::FileHandle holder;
        if (variant == 2)
            holder.reset(CreateFileA(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
        std::thread release([&holder] {
            if (!holder) return;
            Sleep(700);
            holder.reset();
        });
        std::vector<std::string> tails;
        for (int i = 0; i < 20; ++i)
            tails.push_back(quoteArgs({"/writepreferencevalue", file, "key" + std::to_string(i), std::to_string(i)}));
        std::vector<RunResult> results = runMany(tails);
        release.join();
        for (const RunResult& r : results) EXPECT_EQ(r.exitCode, 0u);
        std::string text = readFile(file);
        for (int i = 0; i < 20; ++i)
            EXPECT_NE(text.find("key" + std::to_string(i) + " = " + std::to_string(i) + "\r\n"), std::string::npos)
                << "key" << i << " in\n" << text;
        if (variant > 0) EXPECT_NE(text.find("[tail]\r\nx = 1\r\n"), std::string::npos);
    }
}

// A write puts a new file in place of the old one: what it holds, and the
// hidden mark a user gave it, are there afterwards; nothing is left beside it.
TEST(Preferences, ReplacedFileKeepsItsHiddenMark) {
    const std::string dir = makeTempSubdir("hidden_prefs");
    const std::string path = makeFile(dir, "hidden.ini", "a = 1\r\n");
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    expectQuiet(run({"/writepreferencevalue", path, "b", "2"}));
    EXPECT_EQ(readFile(path), "a = 1\r\nb = 2\r\n");
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(listing(dir), std::set<std::string>{"hidden.ini"});
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

namespace {
// UTF-16 little-endian units of a text, as Notepad and PowerShell write them.
std::string utf16le(const std::wstring& text) {
    std::string out;
    for (wchar_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

RunOptions withReasons() {
    RunOptions o;
    o.environment = {{"BATKIT_ERRORS", std::optional<std::string>("2")}};
    return o;
}
}  // namespace

// UTF-8 and UTF-16 files keep every character: values read convert to the
// program's text (here Windows-1252, with "?" and code 3 for what it
// lacks), and keys, values and groups written go in whole. A file without
// a mark that is UTF-8 stays UTF-8 without one.
TEST(Preferences, Utf8AndUtf16FilesKeepEveryCharacter) {
    if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of code page 1252";
    const std::string dir = makeTempSubdir("wide_prefs");
    const std::string u16 =
        makeFile(dir, "u16.ini", "\xFF\xFE" + utf16le(L"price=5 \x20AC\r\nword=\x0416\x0443\x043A\r\n"));
    const std::string u8 = makeFile(dir, "u8.ini", "city=K\xC3\xB6ln\r\n\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87=1\r\n");
    struct Read {
        std::wstring tail;
        std::string out;
        DWORD code;
    };
    const std::vector<Read> reads = {
        {L"/readpreferencevalue u16.ini price", "5 \x80", 0},
        {L"/readpreferencevalue u16.ini word", "???", 3},
        {L"/readpreferencevalue u8.ini city", "K\xF6ln", 0},
        {L"/readpreferencevalue u8.ini \x043A\x043B\x044E\x0447", "1", 0},  // a key the code page lacks, found
    };
    RunOptions options = withReasons();
    options.workDir = dir;
    std::vector<std::wstring> tails;
    for (const Read& r : reads) tails.push_back(r.tail);
    const std::vector<RunResult> results = runManyWide(tails, options);
    for (size_t i = 0; i < reads.size(); ++i) {
        EXPECT_EQ(results[i].out, reads[i].out) << i;
        EXPECT_EQ(results[i].exitCode, reads[i].code) << i << ": " << results[i].err;
    }
    EXPECT_EQ(results[1].err,
              "batkit /readpreferencevalue: the result holds characters the ANSI code page lacks; they are shown as ?\r\n");

    const std::vector<std::wstring> writes = {
        L"/writepreferencevalue u16.ini word \x041F\x0443\x0441\x043A \x0433\x0440\x0443\x043F\x043F\x0430",
        L"/writepreferencevalue u8.ini city M\x00FCnchen",
    };
    for (const RunResult& r : runManyWide(writes, options)) expectQuiet(r);
    EXPECT_EQ(readFile(u16), "\xFF\xFE" + utf16le(L"\r\nprice = 5 \x20AC\r\nword = \x0416\x0443\x043A\r\n"
                                                L"[\x0433\x0440\x0443\x043F\x043F\x0430]\r\nword = \x041F\x0443\x0441\x043A\r\n"));
    EXPECT_EQ(readFile(u8), "city = M\xC3\xBCnchen\r\n\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87 = 1\r\n");
}

// A file without a mark that is not UTF-8 is single-byte text in the ANSI
// code page: a key or group with a character it lacks is refused (two such
// keys would both be "????"), a value's are written as "?", code 1 each.
TEST(Preferences, SingleByteFilesRefuseKeysTheirCodePageLacks) {
    if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of code page 1252";
    const std::string dir = makeTempSubdir("narrow_prefs");
    const std::string content = "name=J\xFCrgen\r\n";
    const std::string path = makeFile(dir, "a.ini", content);
    RunOptions options = withReasons();
    options.workDir = dir;
    const std::vector<RunResult> refused = runManyWide(
        {L"/writepreferencevalue a.ini \x043A\x043B\x044E\x0447 1", L"/writepreferencevalue a.ini k 1 \x043F\x0443\x0441\x043A",
         L"/writepreferencevalue new.ini \x043A\x043B\x044E\x0447 1"},
        options);
    for (const RunResult& r : refused) {
        EXPECT_EQ(r.exitCode, 1u);
        EXPECT_EQ(r.err.rfind("batkit /writepreferencevalue: refused: the ", 0), 0u) << r.err;
    }
    EXPECT_EQ(readFile(path), content);
    EXPECT_FALSE(fileExists(joinPath(dir, "new.ini")));
    const RunResult value = runWide(L"/writepreferencevalue a.ini k \x0416\x00E9", options);
    EXPECT_EQ(value.exitCode, 1u);
    EXPECT_EQ(value.err, "batkit /writepreferencevalue: argument 3 holds characters the ANSI code page lacks; they were "
                         "written as ?\r\n");
    EXPECT_EQ(readFile(path), "name = J\xFCrgen\r\nk = ?\xE9\r\n");
    expectOutputs({{{"/readpreferencevalue", path, "name"}, "J\xFC" "rgen"}});
}

// What a rewrite of a UTF-16 file does not touch keeps every unit: a
// surrogate without its partner stays as it is, and so does an odd last
// byte; reading such a value shows "?" for it, with code 3.
TEST(Preferences, Utf16RewriteKeepsLoneSurrogatesAndAnOddByte) {
    const std::string dir = makeTempSubdir("units_prefs");
    const std::string path = makeFile(dir, "u.ini", "\xFF\xFE" + utf16le(L"a=\xDC00x\xD800\r\n") + "\x7F");
    RunOptions options = withReasons();
    options.workDir = dir;
    expectQuiet(runWide(L"/writepreferencevalue u.ini b 1", options));
    EXPECT_EQ(readFile(path), "\xFF\xFE" + utf16le(L"\r\na = \xDC00x\xD800\r\nb = 1\r\n") + "\x7F");
    const RunResult read = runWide(L"/readpreferencevalue u.ini a", options);
    EXPECT_EQ(read.out, "?x?");
    EXPECT_EQ(read.exitCode, 3u);
}
