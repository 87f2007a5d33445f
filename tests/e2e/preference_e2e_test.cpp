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
        {{"/readpreferencevalue", file, "sign"}, "?"},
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
