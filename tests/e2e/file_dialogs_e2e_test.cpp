// The open, save and folder dialogs through the real program: the test
// finds the platform's dialog, checks where it starts and what it shows,
// answers it and checks the printed path.
#include <gtest/gtest.h>

#include <thread>

#include <functional>

#include "e2e/dialog_driver.h"

using namespace e2e;

namespace {

constexpr int kNameCombo = 1148;   // the file name box (an edit inside a combo box)
constexpr int kNameEdit = 1152;    // the file name edit of the older layout
constexpr int kFilterCombo = 1136; // "files of type"

std::string uniqueTitle(const std::string& stem) {
    static int counter = 0;
    return stem + " " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

HWND nameField(HWND dialog) {
    for (HWND c : childWindows(dialog)) {
        if (lstrcmpiA(className(c).c_str(), "Edit") != 0) continue;
        int id = GetDlgCtrlID(c);
        if (id == kNameCombo || id == kNameEdit || GetDlgCtrlID(GetParent(c)) == kNameCombo) return c;
    }
    return nullptr;
}

bool sameText(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

// The caption is the platform's; the title is the text above the tree.
HWND waitForFolderDialog(const std::string& title) {
    return waitForTopLevel([&](HWND w) {
        if (className(w) != "#32770") return false;
        for (HWND child : childWindows(w))
            if (windowText(child) == title) return true;
        return false;
    });
}

}  // namespace

TEST(FileDialogs, StartFolderNameFilterAndAnswer) {
    const std::string dir = makeTempSubdir("pick");
    ASSERT_TRUE(writeFile(joinPath(dir, "exists.dat"), "x"));
    const std::string filters = "\"Text|*.txt|All|*.*\"";

    using Act = std::function<void(HWND dialog, HWND name)>;
    auto typeName = [](std::string text) {
        return [text](HWND dialog, HWND name) {
            SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
            clickButton(childById(dialog, IDOK, "Button"));
        };
    };
    Act accept = [](HWND dialog, HWND) { clickButton(childById(dialog, IDOK, "Button")); };
    Act cancel = [](HWND dialog, HWND) { clickButton(childById(dialog, IDCANCEL, "Button")); };

    struct Case {
        const char* name;
        std::string command, defaultFile, filterIndex;
        std::string shownName;  // the name field when the dialog opens
        int filter;             // the selected filter
        Act act;
        std::string out;        // empty: nothing printed
    };
    const Case cases[] = {
        {"open: folder and name from the default", "/browseforfile", dir + "\\report.txt", "1", "report.txt", 1, accept,
         dir + "\\report.txt"},
        {"open: wildcard name cleared", "/browseforfile", dir + "\\*.txt", "0", "", 0, typeName("typed.txt"),
         dir + "\\typed.txt"},
        {"open: cancelled", "/browseforfile", dir + "\\report.txt", "0", "report.txt", 0, cancel, ""},
        {"save: existing file, no overwrite question", "/savefiledialog", dir + "\\exists.dat", "1", "exists.dat", 1,
         accept, dir + "\\exists.dat"},
        {"save: no extension added", "/savefiledialog", dir + "\\", "0", "", 0, typeName("noext"), dir + "\\noext"},
        {"save: cancelled", "/savefiledialog", dir + "\\exists.dat", "0", "exists.dat", 0, cancel, ""},
    };
    for (const Case& c : cases) {
        std::string title = uniqueTitle("File");
        AsyncRun run(c.command + " \"" + title + "\" \"" + c.defaultFile + "\" " + filters + " " + c.filterIndex);
        HWND dialog = waitForWindow("#32770", title);
        HWND name = dialog ? nameField(dialog) : nullptr;
        EXPECT_TRUE(name) << c.name;
        if (name) {
            Sleep(300);  // let the dialog fill its folder view
            EXPECT_EQ(windowText(name), c.shownName) << c.name;
            HWND filter = childById(dialog, kFilterCombo);
            EXPECT_EQ(SendMessageA(filter, CB_GETCURSEL, 0, 0), c.filter) << c.name;
            EXPECT_EQ(windowText(filter), c.filter ? "All" : "Text") << c.name;
            c.act(dialog, name);
        }
        RunResult r = run.finish();
        EXPECT_FALSE(r.timedOut) << c.name;
        EXPECT_TRUE(sameText(r.out, c.out)) << c.name << ": " << r.out;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST(FileDialogs, NameWithoutFolderStartsInTheDefaultFolder) {
    // No folder in the default: the dialog starts where the platform puts it
    // (Wine: the folder its last file dialog used); the name is kept.
    const std::string title = uniqueTitle("Plain");
    AsyncRun run("/browseforfile \"" + title + "\" report.txt \"\" 0");
    HWND dialog = waitForWindow("#32770", title);
    ASSERT_TRUE(dialog);
    HWND name = nameField(dialog);
    ASSERT_TRUE(name);
    EXPECT_EQ(windowText(name), "report.txt");
    EXPECT_EQ(SendMessageA(childById(dialog, kFilterCombo), CB_GETCOUNT, 0, 0), 0);  // no file types offered
    Sleep(300);
    clickButton(childById(dialog, IDOK, "Button"));
    RunResult r = run.finish();
    ASSERT_GT(r.out.size(), 11u);
    EXPECT_EQ(r.out.substr(r.out.size() - 11), "\\report.txt");
}

TEST(FolderDialog, InitialFolderAndPrintedPath) {
    const std::string dir = makeTempSubdir("folders");
    const std::string sub = joinPath(dir, "chosen");
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));

    struct Case {
        const char* name;
        std::string initial;
        bool accept;
        std::string out;
    };
    const Case cases[] = {
        {"trailing backslash dropped for the start, added to the result", sub + "\\", true, sub + "\\"},
        {"without a trailing backslash", sub, true, sub + "\\"},
        {"the root of drive C keeps its one backslash", "C:\\", true, "C:\\"},
        {"cancelled", sub, false, ""},
    };
    for (const Case& c : cases) {
        std::string title = uniqueTitle("Folder");
        AsyncRun run("/browseforfolder \"" + title + "\" \"" + c.initial + "\"");
        HWND dialog = waitForFolderDialog(title);
        EXPECT_TRUE(dialog) << c.name;
        if (dialog) {
            Sleep(800);  // the selection is set once more 200 ms after the dialog starts
            clickButton(childById(dialog, c.accept ? IDOK : IDCANCEL, "Button"));
        }
        RunResult r = run.finish();
        EXPECT_FALSE(r.timedOut) << c.name;
        EXPECT_TRUE(sameText(r.out, c.out)) << c.name << ": " << r.out;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

// However a file or folder dialog is made to go away unanswered, the run
// ends within a second of its window's end and prints nothing.
TEST(FileDialogs, EveryWayOutEndsTheRunPromptly) {
    const std::string dir = makeTempSubdir("wayout");
    struct Case {
        const char* name;
        std::function<std::string(const std::string& title)> tail;
        bool folder;  // the folder dialog shows the title above its tree, not as its caption
    };
    const Case cases[] = {
        {"/browseforfile", [&](const std::string& t) { return "/browseforfile \"" + t + "\" \"" + dir + "\\a.txt\" \"\" 0"; },
         false},
        {"/savefiledialog",
         [&](const std::string& t) { return "/savefiledialog \"" + t + "\" \"" + dir + "\\a.txt\" \"\" 0"; }, false},
        {"/browseforfolder", [&](const std::string& t) { return "/browseforfolder \"" + t + "\" \"" + dir + "\""; },
         true},
    };
    for (const Case& c : cases) {
        for (WayOut way : kEveryWayOut) {
            const std::string title = uniqueTitle("WayOut");
            auto find = [&] { return c.folder ? waitForFolderDialog(title) : waitForWindow("#32770", title); };
            // Wine's folder tree, which has the focus, drops Alt+F4; its edit box passes it on.
            LeftRun left = runAndLeave(c.tail(title), find, way, c.folder ? "Edit" : nullptr);
            const std::string what = std::string(c.name) + ", " + wayOutName(way);
            EXPECT_TRUE(left.shown) << what;
            EXPECT_TRUE(left.gone) << what;
            EXPECT_FALSE(left.result.timedOut) << what;
            EXPECT_LT(left.lingerMs, 1000u) << what;
            EXPECT_EQ(left.result.out, "") << what;
            EXPECT_EQ(left.result.exitCode, 0u) << what;
        }
    }
}

// BATKIT_DIALOG_TIMEOUT closes a file or folder dialog nobody answers, as
// if cancelled; the exit code tells it from a cancel only when asked for.
// A cancel before the time-out is a cancel.
TEST(FileDialogTimeout, TheSettingClosesAnUnansweredDialog) {
    const std::string dir = makeTempSubdir("timeout");
    struct Case {
        const char* name;
        std::function<std::string(const std::string& title)> tail;
        bool folder;
        const char* errors;  // BATKIT_ERRORS
        DWORD exitCode;
        std::string err;
    };
    const Case cases[] = {
        {"/browseforfile", [&](const std::string& t) { return "/browseforfile \"" + t + "\" \"" + dir + "\\a.txt\""; },
         false, "2", 7, "batkit /browseforfile: no answer within 2 seconds\r\n"},
        {"/savefiledialog",
         [&](const std::string& t) { return "/savefiledialog \"" + t + "\" \"" + dir + "\\a.txt\""; },
         false, nullptr, 0, ""},
        {"/browseforfolder", [&](const std::string& t) { return "/browseforfolder \"" + t + "\" \"" + dir + "\""; },
         true, "1", 7, ""},
    };
    for (const Case& c : cases) {
        const std::string title = uniqueTitle("Timeout");
        RunOptions o;
        o.environment = {{"BATKIT_DIALOG_TIMEOUT", std::string("2")},
                         {"BATKIT_ERRORS", c.errors ? std::optional<std::string>(c.errors) : std::nullopt}};
        UnansweredRun r = runUnanswered(
            c.tail(title), [&] { return c.folder ? waitForFolderDialog(title) : waitForWindow("#32770", title); }, o);
        expectEndedByTimeOut(r, 2000, c.name);
        EXPECT_EQ(r.result.out, "") << c.name;
        EXPECT_EQ(r.result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(r.result.err, c.err) << c.name;
    }

    const std::string title = uniqueTitle("Cancelled");
    RunOptions o;
    o.environment = {{"BATKIT_DIALOG_TIMEOUT", std::string("3")}, {"BATKIT_ERRORS", std::string("1")}};
    AsyncRun run("/browseforfile \"" + title + "\" \"" + dir + "\\a.txt\"", 20000, o);
    HWND dialog = waitForWindow("#32770", title);
    ASSERT_TRUE(dialog);
    Sleep(300);  // let the dialog settle into its message loop
    clickButton(childById(dialog, IDCANCEL, "Button"));
    RunResult r = run.finish();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.exitCode, 6u);
}

// The open dialog shows a Cyrillic title and starts in a Greek folder with
// a Cyrillic name in its name field, all as passed; the chosen path comes
// back with "?" where the code page lacks a character.
TEST(FileDialogs, TextsAndPathsInEveryLanguage) {
    const std::string base = makeTempSubdir("wide_dialog");
    const std::wstring folder = std::wstring(base.begin(), base.end()) + L"\\\x03B1\x03B2";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring title = L"\x0416\x0443\x043A " + std::to_wstring(GetCurrentProcessId());
    RunResult result;
    std::thread run([&] {
        RunOptions o;
        o.timeoutMs = 30000;
        result = runWide(L"/browseforfile \"" + title + L"\" \"" + folder + L"\\\x0444\x0430\x0439\x043B.txt\" \"All|*.*\" 0", o);
    });
    HWND dialog = nullptr;
    for (int i = 0; i < 1500 && !dialog; ++i, Sleep(10)) dialog = FindWindowW(L"#32770", title.c_str());
    if (!dialog) {
        ADD_FAILURE() << "no dialog with the title as passed";
        run.join();  // the run ends at its time limit
        return;
    }
    Sleep(500);  // let the dialog settle into its message loop
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    run.join();
    expectQuiet(result);
    if (GetACP() == 1252) EXPECT_EQ(result.out, base + "\\??\\????.txt");
}
