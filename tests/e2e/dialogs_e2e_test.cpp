// The message boxes and the input dialog through the real program: each
// run shows its window, the test finds it, checks it and answers it as a
// user would, then checks what the run printed.
#include <gtest/gtest.h>

#include <thread>
#include <shlwapi.h>

#include <algorithm>
#include <functional>

#include "e2e/dialog_driver.h"

using namespace e2e;

namespace {

std::string uniqueTitle(const std::string& stem) {
    static int counter = 0;
    return stem + " " + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

bool sameClass(HWND hwnd, const char* cls) { return lstrcmpiA(className(hwnd).c_str(), cls) == 0; }

std::vector<int> visibleButtonIds(HWND dialog) {
    std::vector<int> ids;
    for (HWND c : childWindows(dialog)) {
        LONG type = GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK;
        if (sameClass(c, "Button") && IsWindowVisible(c) && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON))
            ids.push_back(GetDlgCtrlID(c));
    }
    return ids;
}

bool hasVisibleIcon(HWND dialog) {
    for (HWND c : childWindows(dialog))
        if (sameClass(c, "Static") && IsWindowVisible(c) && (GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            SendMessageA(c, STM_GETICON, 0, 0))
            return true;
    return false;
}

}  // namespace

TEST(InputBox, DialogLayout) {
    const std::string title = uniqueTitle("Layout");
    const std::string longMessage(200, 'W');  // far wider than the 280-pixel message: cut, not wrapped
    AsyncRun run("/inputbox \"" + title + "\" " + longMessage + " \"default text\"");
    HWND dialog = waitForWindow("InputRequester", title);
    ASSERT_TRUE(dialog);

    RECT r{};
    GetWindowRect(dialog, &r);
    EXPECT_EQ(r.left, GetSystemMetrics(SM_CXSCREEN) / 2 - 150);
    EXPECT_EQ(r.top, GetSystemMetrics(SM_CYSCREEN) / 2 - 65);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 130);
    const LONG frameBits = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX |
                           WS_CHILD | WS_POPUP;
    EXPECT_EQ(GetWindowLongA(dialog, GWL_STYLE) & frameBits, WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(GetWindowLongA(dialog, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);  // the system adds the edge itself
    EXPECT_EQ(GetClassLongA(dialog, GCL_STYLE), static_cast<DWORD>(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr);  // started without a window of its own: no owner

    struct Control {
        const char* cls;
        std::string text;
        LONG style, exStyle;
        RECT rect;
        int id;
    };
    const Control expected[] = {
        {"Static", longMessage, WS_CHILD | WS_VISIBLE | SS_SIMPLE, 0, {10, 10, 290, 32}, 0},
        {"Edit", "default text", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE,
         {10, 32, 285, 53}, 10},
        {"Button", "OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, {115, 67, 195, 92}, 1000},
        {"Button", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, {205, 67, 285, 92}, 1001},
    };
    std::vector<HWND> children = childWindows(dialog);
    ASSERT_EQ(children.size(), std::size(expected));
    RECT client{};
    GetClientRect(dialog, &client);
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Control& want = expected[i];
        HWND c = children[i];
        EXPECT_TRUE(sameClass(c, want.cls)) << className(c);
        EXPECT_EQ(windowText(c), want.text) << want.cls;
        EXPECT_EQ(GetWindowLongA(c, GWL_STYLE), want.style) << want.cls;
        EXPECT_EQ(GetWindowLongA(c, GWL_EXSTYLE), want.exStyle) << want.cls;
        RECT cr = rectInParent(c);
        EXPECT_TRUE(EqualRect(&cr, &want.rect)) << want.cls << " at " << cr.left << "," << cr.top << " to "
                                                << cr.right << "," << cr.bottom;
        EXPECT_EQ(GetDlgCtrlID(c), want.id) << want.cls;
        EXPECT_LE(cr.bottom, client.bottom) << want.cls << " reaches below the window";  // the window kept its size
    }

    // The caret sits after the default text, which is not selected, and the
    // field has the focus; Tab does not move it to the button.
    HWND field = children[1];
    DWORD selection = static_cast<DWORD>(SendMessageA(field, EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(selection), 12);
    EXPECT_EQ(HIWORD(selection), 12);
    EXPECT_EQ(focusOf(dialog), field);
    postKey(field, VK_TAB);
    Sleep(200);
    EXPECT_EQ(focusOf(dialog), field);

    postKey(field, VK_RETURN);
    RunResult result = run.finish();
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.out.substr(0, 12), "default text");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.exitCode, 0u);
}

TEST(InputBox, AnswersAndWaysOut) {
    using Act = std::function<void(HWND dialog, HWND field)>;
    auto type = [](std::string text) { return [text](HWND, HWND field) { postChars(field, text); }; };
    auto then = [](Act a, Act b) { return [a, b](HWND d, HWND f) { a(d, f); b(d, f); }; };
    Act enter = [](HWND, HWND field) { postKey(field, VK_RETURN); };
    Act escape = [](HWND, HWND field) { postKey(field, VK_ESCAPE); };
    Act clickOk = [](HWND dialog, HWND) { clickButton(childById(dialog, 1000)); };
    Act clickCancel = [](HWND dialog, HWND) { clickButton(childById(dialog, 1001)); };
    Act closeButton = [](HWND dialog, HWND) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); };
    Act altF4 = [](HWND, HWND field) { postKey(field, VK_F4, true); };

    struct Case {
        const char* name;
        const char* command;
        std::string defaultText;
        Act act;
        std::string out;
        const char* errors = nullptr;  // BATKIT_ERRORS for the run
        DWORD exitCode = 0;
    };
    const Case cases[] = {
        {"default accepted at once", "/inputbox", "keep me as is", enter, "keep me as is"},
        // With exit codes asked for, a cancel is told from an empty answer.
        {"Escape, exit codes", "/inputbox", "abc", escape, "", "1", 6},
        {"close button, exit codes", "/maskedinputbox", "abc", closeButton, "", "1", 6},
        {"typed, then Cancel clicked, exit codes", "/inputbox", "abc", then(type("def"), clickCancel), "", "1", 6},
        {"masked, Cancel clicked, exit codes", "/maskedinputbox", "pw", clickCancel, "", "1", 6},
        {"Enter on an empty field, exit codes", "/inputbox", "", enter, "", "1", 0},
        {"typing continues after the default", "/inputbox", "abc", then(type("def"), enter), "abcdef"},
        {"typed, then OK clicked", "/inputbox", "", then(type("hello world"), clickOk), "hello world"},
        {"Escape", "/inputbox", "abc", escape, ""},
        {"close button", "/inputbox", "abc", closeButton, ""},
        {"Alt+F4", "/inputbox", "abc", altF4, ""},
        {"Enter on an empty field", "/inputbox", "", enter, ""},
        {"masked, typed", "/maskedinputbox", "", then(type("s3cret pass"), enter), "s3cret pass"},
        {"masked, default accepted", "/maskedinputbox", "pw", clickOk, "pw"},
        {"masked, Escape", "/maskedinputbox", "pw", escape, ""},
    };
    // One dialog at a time: under Wine the windows of runs started together
    // were seen to vanish once the first of those runs ended.
    for (const Case& c : cases) {
        std::string title = uniqueTitle("Answer");
        RunOptions options;
        if (c.errors) options.environment = {{"BATKIT_ERRORS", std::string(c.errors)}};
        AsyncRun run(std::string(c.command) + " \"" + title + "\" Question \"" + c.defaultText + "\"", 20000, options);
        HWND dialog = waitForWindow("InputRequester", title);
        HWND field = dialog ? childById(dialog, 10) : nullptr;
        EXPECT_TRUE(field) << c.name;
        if (field) {
            bool masked = std::string(c.command) == "/maskedinputbox";
            EXPECT_EQ((GetWindowLongA(field, GWL_STYLE) & ES_PASSWORD) != 0, masked) << c.name;
            EXPECT_EQ(SendMessageA(field, EM_GETPASSWORDCHAR, 0, 0) != 0, masked) << c.name;
            c.act(dialog, field);
        }
        RunResult r = run.finish();
        EXPECT_FALSE(r.timedOut) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
    }
}

TEST(MessageBoxes, TypePassedUnchangedAndButtonCodePrinted) {
    struct Case {
        std::string type;
        std::vector<int> buttons;  // visible push buttons, in window order
        bool icon;
        int press;  // the button clicked; 0: Enter on the focused (default) button
        std::string out;
    };
    const Case cases[] = {
        {"4", {IDYES, IDNO}, false, IDYES, "6"},
        {"4", {IDYES, IDNO}, false, IDNO, "7"},
        {"36", {IDYES, IDNO}, true, IDYES, "6"},
        {"36", {IDYES, IDNO}, true, IDNO, "7"},
        {"0", {IDOK}, false, IDOK, "1"},
        {"", {IDOK}, false, IDOK, "1"},
        {"junk", {IDOK}, false, IDOK, "1"},
        {"1", {IDOK, IDCANCEL}, false, IDCANCEL, "2"},
        {"2", {IDABORT, IDRETRY, IDIGNORE}, false, IDABORT, "3"},
        {"2", {IDABORT, IDRETRY, IDIGNORE}, false, IDIGNORE, "5"},
        {"3", {IDYES, IDNO, IDCANCEL}, false, IDCANCEL, "2"},
        {"5", {IDRETRY, IDCANCEL}, false, IDRETRY, "4"},
        {"6", {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, false, IDTRYAGAIN, "10"},
        {"6", {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, false, IDCONTINUE, "11"},
        {"$21", {IDOK, IDCANCEL}, true, IDOK, "1"},        // OK/Cancel with the question icon
        {"$104", {IDYES, IDNO}, false, 0, "7"},            // second button as default: Enter answers No
        {"4294967300", {IDYES, IDNO}, false, IDNO, "7"},   // narrowed to 32 bits: 4
    };
    for (const Case& c : cases) {
        std::string title = uniqueTitle("Box");
        AsyncRun run("/messagebox \"" + title + "\" \"Some text\" \"" + c.type + "\"");
        HWND box = waitForWindow("#32770", title);
        EXPECT_TRUE(box) << "type " << c.type;
        if (box) {
            EXPECT_EQ(visibleButtonIds(box), c.buttons) << "type " << c.type;
            EXPECT_EQ(hasVisibleIcon(box), c.icon) << "type " << c.type;
            if (c.press) clickButton(childById(box, c.press));
            else postKey(focusOf(box), VK_RETURN);
        }
        RunResult r = run.finish();
        EXPECT_FALSE(r.timedOut) << "type " << c.type;
        EXPECT_EQ(r.out, c.out) << "type " << c.type;
        EXPECT_EQ(r.err, "") << "type " << c.type;
    }
}

TEST(MessageBoxCheck, AcceptedTypesAndTheRememberedChoice) {
    // The command looks the function up by name, as this test does; where
    // the system's shlwapi does not export it by name, every run prints "0".
    HMODULE shlwapi = LoadLibraryA("shlwapi.dll");
    bool available = shlwapi && GetProcAddress(shlwapi, "SHMessageBoxCheckA");
    const std::string valueName = "batkit-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(GetTickCount());
    if (!available) {
        std::vector<RunResult> rs = runMany({"/messageboxcheck T text 4 " + valueName, "/messageboxcheck"});
        for (const RunResult& r : rs) EXPECT_EQ(r.out, "0");
        return;
    }

    // Yes and No come back as 6 and 7, or as 1 and 2 where the platform's
    // box reports them as OK and Cancel (Wine does).
    struct Case {
        std::string type;
        std::vector<int> buttons;
        int press;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"36", {IDOK}, IDOK, {"1"}},  // a combination is not accepted: plain OK box
        {"4", {IDYES, IDNO}, IDNO, {"7", "2"}},
        {"1", {IDOK, IDCANCEL}, IDCANCEL, {"2"}},
        {"junk", {IDOK}, IDOK, {"1"}},
    };
    for (const Case& c : cases) {
        std::string title = uniqueTitle("Check");
        AsyncRun run("/messageboxcheck \"" + title + "\" text \"" + c.type + "\" " + valueName + "-" + c.type);
        HWND box = waitForWindow("#32770", title);
        EXPECT_TRUE(box) << "type " << c.type;
        if (box) {
            EXPECT_EQ(visibleButtonIds(box), c.buttons) << "type " << c.type;
            clickButton(childById(box, c.press));
        }
        RunResult r = run.finish();
        EXPECT_NE(std::find(c.out.begin(), c.out.end(), r.out), c.out.end()) << "type " << c.type << ": " << r.out;
    }

    // Ticking the check box: where the platform then records the choice under
    // the value name, the next run prints the fixed value 100 at once.
    const char* dontShowKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";
    std::string title = uniqueTitle("Remember");
    AsyncRun first("/messageboxcheck \"" + title + "\" text 4 " + valueName);
    HWND box = waitForWindow("#32770", title);
    ASSERT_TRUE(box);
    HWND check = nullptr;
    for (HWND c : childWindows(box))
        if (sameClass(c, "Button") && (GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) check = c;
    ASSERT_TRUE(check);
    clickButton(check);
    Sleep(200);
    EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    clickButton(childById(box, IDYES));
    std::string yes = first.finish().out;
    EXPECT_TRUE(yes == "6" || yes == "1") << yes;
    RunOptions quick;
    quick.timeoutMs = 10000;
    if (SHGetValueA(HKEY_CURRENT_USER, dontShowKey, valueName.c_str(), nullptr, nullptr, nullptr) == ERROR_SUCCESS)
        EXPECT_EQ(runRaw("/messageboxcheck T text 4 " + valueName, quick).out, "100");

    // A choice already on record (as the platform stores it) gives 100
    // without showing anything, whatever the type.
    const std::string seeded = valueName + "-seeded";
    ASSERT_EQ(SHSetValueA(HKEY_CURRENT_USER, dontShowKey, seeded.c_str(), REG_SZ, "no", 3), ERROR_SUCCESS);
    std::vector<RunResult> rs = runMany({"/messageboxcheck T text 4 " + seeded, "/messageboxcheck T text 36 " + seeded},
                                        quick);
    for (const RunResult& r : rs) {
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.out, "100");
    }
    for (const std::string& name : {valueName, seeded}) SHDeleteValueA(HKEY_CURRENT_USER, dontShowKey, name.c_str());
}

// However a dialog is made to go away unanswered (the close button, Alt+F4,
// Escape, a posted WM_CLOSE, a WM_CLOSE sent by another script's
// /closewindow), the run ends within a second of its window's end and prints
// what a cancel prints.
TEST(Dialogs, EveryWayOutEndsTheRunPromptly) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& title)> tail;
        const char* cls;
        std::vector<std::string> out;  // what the run may print
    };
    const std::string valueName = "batkit-e2e-wayout-" + std::to_string(GetCurrentProcessId());
    const Case cases[] = {
        {"/inputbox", [](const std::string& t) { return "/inputbox \"" + t + "\" Question abc"; }, "InputRequester",
         {""}},
        {"/maskedinputbox", [](const std::string& t) { return "/maskedinputbox \"" + t + "\" Password: pw"; },
         "InputRequester", {""}},
        // A box with only an OK button reports OK (1) when closed; Wine's reports Cancel (2).
        {"/messagebox OK", [](const std::string& t) { return "/messagebox \"" + t + "\" text 0"; }, "#32770",
         {"1", "2"}},
        {"/messagebox OK/Cancel", [](const std::string& t) { return "/messagebox \"" + t + "\" text 1"; }, "#32770",
         {"2"}},
        {"/messageboxcheck OK/Cancel",
         [&](const std::string& t) { return "/messageboxcheck \"" + t + "\" text 1 " + valueName; }, "#32770", {"2"}},
    };
    for (const Case& c : cases) {
        for (WayOut way : kEveryWayOut) {
            const std::string title = uniqueTitle("WayOut");
            LeftRun left = runAndLeave(c.tail(title), [&] { return waitForWindow(c.cls, title); }, way);
            const std::string what = std::string(c.name) + ", " + wayOutName(way);
            EXPECT_TRUE(left.shown) << what;
            EXPECT_TRUE(left.gone) << what;
            EXPECT_FALSE(left.result.timedOut) << what;
            EXPECT_LT(left.lingerMs, 1000u) << what;
            EXPECT_NE(std::find(c.out.begin(), c.out.end(), left.result.out), c.out.end())
                << what << ": " << left.result.out;
            EXPECT_EQ(left.result.exitCode, 0u) << what;
        }
    }
}

// The dialog shows its title, message and default text as passed, and the
// answer comes back with "?" where the code page lacks a character.
TEST(InputBox, TextsInEveryLanguage) {
    const std::wstring title = L"\x0416\x0443\x043A " + std::to_wstring(GetCurrentProcessId());
    const std::wstring message = L"\x0421\x043E\x043E\x0431\x0449\x0435\x043D\x0438\x0435";
    RunResult result;
    std::thread run([&] {
        RunOptions o;
        o.timeoutMs = 30000;
        result = runWide(L"/inputbox \"" + title + L"\" \"" + message + L"\" \"\x03B1\x03B2 \x00E9\"", o);
    });
    HWND dialog = nullptr;
    for (int i = 0; i < 1500 && !dialog; ++i, Sleep(10)) dialog = FindWindowW(L"InputRequester", title.c_str());
    if (!dialog) {
        ADD_FAILURE() << "no dialog with the title as passed";
        run.join();  // the run ends at its time limit
        return;
    }
    Sleep(300);  // let the dialog settle into its message loop
    std::wstring texts;
    for (HWND c : childWindows(dialog)) {
        // Another process's control answers WM_GETTEXT, not GetWindowText.
        wchar_t text[256] = {};
        SendMessageW(c, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
        texts += std::wstring(text) + L"|";
    }
    EXPECT_NE(texts.find(message + L"|"), std::wstring::npos);
    EXPECT_NE(texts.find(L"\x03B1\x03B2 \x00E9|"), std::wstring::npos) << std::string(texts.begin(), texts.end());
    PostMessageW(dialog, WM_COMMAND, 1000, 0);  // OK
    run.join();
    expectQuiet(result);
    if (GetACP() == 1252) EXPECT_EQ(result.out, "?? \xE9");
}

namespace {

const char* kDontShowKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\DontShowMeThisDialogAgain";

HWND checkBoxOf(HWND box) {
    for (HWND c : childWindows(box))
        if (sameClass(c, "Button") && (GetWindowLongA(c, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX) return c;
    return nullptr;
}

RunOptions withEnvironment(const char* errors, const char* timeout = nullptr) {
    RunOptions o;
    o.environment = {{"BATKIT_ERRORS", errors ? std::optional<std::string>(errors) : std::nullopt},
                     {"BATKIT_DIALOG_TIMEOUT", timeout ? std::optional<std::string>(timeout) : std::nullopt}};
    return o;
}

}  // namespace

// Nobody at the screen: each dialog ends at its time-out, from its last
// argument or else from BATKIT_DIALOG_TIMEOUT, the argument first. A message
// box prints 32000 and an input box its default text; the exit code and the
// reason line tell a time-out from an answer only when asked for.
TEST(DialogTimeout, UnansweredDialogsEndAtTheirTimeOut) {
    const std::string valueName = "batkit-e2e-timeout-" + std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(GetTickCount());
    struct Case {
        const char* name;
        std::function<std::string(const std::string& title)> tail;
        const char* cls;
        DWORD timeoutMs;
        const char* errors;   // BATKIT_ERRORS
        const char* setting;  // BATKIT_DIALOG_TIMEOUT
        std::string out;
        DWORD exitCode;
        std::string err;
    };
    const Case cases[] = {
        // Yes/No: a box that neither Escape nor its close button ends.
        {"/messagebox Yes/No", [](const std::string& t) { return "/messagebox \"" + t + "\" text 36 2"; }, "#32770",
         2000, "2", nullptr, "32000", 7, "batkit /messagebox: no answer within 2 seconds\r\n"},
        {"/messagebox quiet", [](const std::string& t) { return "/messagebox \"" + t + "\" text \"\" 1"; }, "#32770",
         1000, nullptr, nullptr, "32000", 0, ""},
        {"/messageboxcheck",
         [&](const std::string& t) { return "/messageboxcheck \"" + t + "\" text 4 " + valueName + " 2"; }, "#32770",
         2000, "1", nullptr, "32000", 7, ""},
        {"/inputbox", [](const std::string& t) { return "/inputbox \"" + t + "\" Question \"the default\" 2"; },
         "InputRequester", 2000, "2", nullptr, "the default", 7,
         "batkit /inputbox: no answer within 2 seconds (the default text was taken)\r\n"},
        {"/maskedinputbox quiet", [](const std::string& t) { return "/maskedinputbox \"" + t + "\" Password: pw 1"; },
         "InputRequester", 1000, nullptr, nullptr, "pw", 0, ""},
        {"/inputbox, empty default", [](const std::string& t) { return "/inputbox \"" + t + "\" Question \"\" 1"; },
         "InputRequester", 1000, "1", nullptr, "", 7, ""},
        {"/inputbox, the setting", [](const std::string& t) { return "/inputbox \"" + t + "\" Question abc"; },
         "InputRequester", 1000, "1", "1", "abc", 7, ""},
        {"/messagebox, the setting", [](const std::string& t) { return "/messagebox \"" + t + "\" text 4"; }, "#32770",
         2000, "1", " 2 ", "32000", 7, ""},
        {"/messagebox, the argument over the setting",
         [](const std::string& t) { return "/messagebox \"" + t + "\" text 4 1"; }, "#32770", 1000, "1", "30", "32000",
         7, ""},
    };
    for (const Case& c : cases) {
        const std::string title = uniqueTitle("Unanswered");
        // The check box ticked: a time-out must not remember it.
        std::function<void(HWND)> meanwhile;
        if (std::string(c.name) == "/messageboxcheck")
            meanwhile = [](HWND box) {
                if (HWND check = checkBoxOf(box)) clickButton(check);
            };
        UnansweredRun r = runUnanswered(c.tail(title), [&] { return waitForWindow(c.cls, title); },
                                        withEnvironment(c.errors, c.setting), meanwhile);
        expectEndedByTimeOut(r, c.timeoutMs, c.name);
        EXPECT_EQ(r.result.out, c.out) << c.name;
        EXPECT_EQ(r.result.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(r.result.err, c.err) << c.name;
    }
    EXPECT_NE(SHGetValueA(HKEY_CURRENT_USER, kDontShowKey, valueName.c_str(), nullptr, nullptr, nullptr), ERROR_SUCCESS)
        << "the time-out recorded the ticked box";
    // So the box shows again.
    const std::string title = uniqueTitle("Again");
    AsyncRun again("/messageboxcheck \"" + title + "\" text 4 " + valueName);
    HWND box = waitForWindow("#32770", title);
    EXPECT_TRUE(box) << "the box did not show again";
    if (box) clickButton(childById(box, IDNO));
    again.finish();
    SHDeleteValueA(HKEY_CURRENT_USER, kDontShowKey, valueName.c_str());
}

// The person at the screen wins: an answer given before the time-out is
// the answer, and the first key typed into an input field stops the clock
// for good; 0 waits for ever even with BATKIT_DIALOG_TIMEOUT set.
TEST(DialogTimeout, AnAnswerBeforeTheTimeOutWins) {
    using Act = std::function<void(HWND dialog)>;
    auto field = [](HWND dialog) { return childById(dialog, 10); };
    struct Case {
        const char* name;
        std::function<std::string(const std::string& title)> tail;
        const char* cls;
        const char* setting;  // BATKIT_DIALOG_TIMEOUT
        Act first;            // at once
        DWORD waitMs;         // then this long, past the time-out, with the window still there
        Act answer;
        std::string out;
    };
    const Case cases[] = {
        {"Yes at once", [](const std::string& t) { return "/messagebox \"" + t + "\" text 4 3"; }, "#32770", nullptr,
         [](HWND box) { clickButton(childById(box, IDYES)); }, 0, nullptr, "6"},
        {"Enter at once", [](const std::string& t) { return "/inputbox \"" + t + "\" Question def 3"; },
         "InputRequester", nullptr, [&](HWND d) { postKey(field(d), VK_RETURN); }, 0, nullptr, "def"},
        {"one key stops the clock", [](const std::string& t) { return "/inputbox \"" + t + "\" Question x 2"; },
         "InputRequester", nullptr, [&](HWND d) { postChars(field(d), "a"); }, 3500,
         [&](HWND d) {
             postChars(field(d), "bc");
             postKey(field(d), VK_RETURN);
         },
         "xabc"},
        {"a cursor key stops it too",
         [](const std::string& t) { return "/maskedinputbox \"" + t + "\" Password: pw 2"; },
         "InputRequester", nullptr, [&](HWND d) { postKey(field(d), VK_LEFT); }, 3500,
         [&](HWND d) { postKey(field(d), VK_RETURN); }, "pw"},
        {"0 over the setting", [](const std::string& t) { return "/inputbox \"" + t + "\" Question def 0"; },
         "InputRequester", "1", nullptr, 2500, [&](HWND d) { postKey(field(d), VK_RETURN); }, "def"},
        // Without a time-out a box shown outside this program is shown as before.
        {"a service's box, no time-out", [](const std::string& t) { return "/messagebox \"" + t + "\" text $200000"; },
         "#32770", nullptr, [](HWND box) { clickButton(childById(box, IDOK)); }, 0, nullptr, "1"},
    };
    for (const Case& c : cases) {
        const std::string title = uniqueTitle("Answered");
        AsyncRun run(c.tail(title), 20000, withEnvironment("1", c.setting));
        HWND dialog = waitForWindow(c.cls, title);
        EXPECT_TRUE(dialog) << c.name;
        if (dialog) {
            if (c.first) c.first(dialog);
            if (c.waitMs) {
                Sleep(c.waitMs);
                EXPECT_TRUE(IsWindow(dialog)) << c.name << ": the time-out cut the answer off";
            }
            if (c.answer && IsWindow(dialog)) c.answer(dialog);
        }
        RunResult r = run.finish();
        EXPECT_FALSE(r.timedOut) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.exitCode, 0u) << c.name;
    }
}

// A time-out that cannot be used, as the argument or as the setting, is a
// usage failure that shows no dialog.
TEST(DialogTimeout, UnusableTimeOutsShowNoDialog) {
    const std::string form = " is no time-out (a whole number of seconds from 0 to 86400)\r\n";
    const std::string refused = " cannot be used: a time-out is a whole number of seconds from 0 to 86400\r\n";
    const std::string elsewhere = " shows the box outside this program, where no time-out can end it; no box was shown\r\n";
    struct Case {
        std::string tail;
        const char* setting;
        std::string out, err;
    };
    const Case cases[] = {
        {"/messagebox T text 0 -1", nullptr, "0", "batkit /messagebox: \"-1\"" + form},
        {"/messagebox T text 0 abc", nullptr, "0", "batkit /messagebox: \"abc\"" + form},
        {"/messageboxcheck T text 0 batkit-e2e-unused 86401", nullptr, "0",
         "batkit /messageboxcheck: \"86401\"" + form},
        {"/inputbox T Question def 1.5", nullptr, "", "batkit /inputbox: \"1.5\"" + form},
        {"/maskedinputbox T Password: pw 2s", nullptr, "", "batkit /maskedinputbox: \"2s\"" + form},
        {"/inputbox T Question def -1", "5", "", "batkit /inputbox: \"-1\"" + form},
        {"/messagebox T text", "abc", "0", "batkit /messagebox: BATKIT_DIALOG_TIMEOUT=\"abc\"" + refused},
        {"/inputbox T Question def", "-1", "", "batkit /inputbox: BATKIT_DIALOG_TIMEOUT=\"-1\"" + refused},
        {"/browseforfile T", "86401", "", "batkit /browseforfile: BATKIT_DIALOG_TIMEOUT=\"86401\"" + refused},
        {"/savefiledialog T", "1.5", "", "batkit /savefiledialog: BATKIT_DIALOG_TIMEOUT=\"1.5\"" + refused},
        {"/browseforfolder T", "30s", "", "batkit /browseforfolder: BATKIT_DIALOG_TIMEOUT=\"30s\"" + refused},
        // A box the system shows outside the program (for a service, on the
        // default desktop only), which no time-out could end.
        {"/messagebox T text 2097152 1", nullptr, "0", "batkit /messagebox: type \"2097152\"" + elsewhere},
        {"/messagebox T text $20030", "2", "0", "batkit /messagebox: type \"$20030\"" + elsewhere},
        {"/messagebox T text $40000 86400", nullptr, "0", "batkit /messagebox: type \"$40000\"" + elsewhere},
    };
    for (const Case& c : cases) {
        RunOptions o = withEnvironment("2", c.setting);
        o.timeoutMs = 15000;  // a dialog shown would wait for ever
        RunResult r = runRaw(c.tail, o);
        EXPECT_FALSE(r.timedOut) << c.tail << ": a dialog was shown";
        EXPECT_EQ(r.out, c.out) << c.tail;
        EXPECT_EQ(r.err, c.err) << c.tail;
        EXPECT_EQ(r.exitCode, 1u) << c.tail;
    }
}
