// The window, keyboard, mouse and cursor commands through batkit.exe against
// real windows: target_window.exe (a titled window with an edit control that
// logs what it receives) and console_host.exe (a console of its own). The
// window state is read back with Win32 from this process.
#include <gtest/gtest.h>

#include <thread>

#include <functional>
#include <sstream>

#include "e2e/dialog_driver.h"
#include "e2e/harness.h"
#include "win32/handle.h"

using namespace e2e;

namespace {

// Reads the whole log again on each call, so a caller that polls sees lines added since the last
// call. Empty lines are kept, which matters where a test counts lines; the CR of a CR LF line end
// is removed.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Tests the condition before the clock, so it is evaluated at least once even with a timeout of 0.
// The time spent inside the condition itself is not limited.
bool waitFor(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 0x20, 32 ms.
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(20);
    }
    return true;
}

// Compares whole lines; a log line with anything after the wanted text does not count. Use
// linesWith for a beginning.
bool logHas(const std::string& path, const std::string& line) {
    for (const std::string& l : readLines(path))
        if (l == line) return true;
    return false;
}

// The lines of a log that begin with prefix.
std::vector<std::string> linesWith(const std::string& path, const std::string& prefix) {
    std::vector<std::string> out;
    // Searching backwards from position 0 can match only at the start of a line, so the prefix
    // "mouse " does not pick up the "llmouse " lines.
    for (const std::string& l : readLines(path))
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// One running target_window.exe; terminated when the test is over.
struct Target {
    std::string title, log;
    // Owns the process; the destructor needs it to end a target that is still running.
    StartedProcess pi;
    // Both stay null when the target did not report itself ready. The constructor records that as
    // a failure but cannot stop the test.
    HWND hwnd = nullptr, edit = nullptr;

    // Starts the program and waits up to 15 seconds for the line "ready" with the two window
    // handles in its log. After that the window exists and the test may use the handles at once.
    explicit Target(const std::string& t, const std::string& options = {}) : title(t) {
        static int counter = 0;
        // The counter is shared by all targets of this process, so two of them never write to the
        // same log.
        log = joinPath(tempDir(), "target_" + std::to_string(++counter) + ".log");
        pi = startProcess("\"" + joinPath(buildDir(), "target_window.exe") + "\" \"" + title + "\" \"" + log +
                          "\" " + options);
        waitFor([&] { return !linesWith(log, "ready ").empty(); }, 15000);
        std::vector<std::string> ready = linesWith(log, "ready ");
        if (ready.empty()) {
            ADD_FAILURE() << "target window did not start: " << title;
            return;
        }
        unsigned long w = 0, e = 0;
        // The handles are logged as hexadecimal numbers. Window handles have 32 significant bits,
        // so an unsigned long holds them even in a 64-bit process.
        std::sscanf(ready[0].c_str(), "ready %lx %lx", &w, &e);
        hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(w));
        edit = reinterpret_cast<HWND>(static_cast<UINT_PTR>(e));
    }
    // Ends the target if it still runs and then waits for it, so that its window is gone before
    // another test looks up titles. A target that already closed itself passes through at once.
    ~Target() {
        if (pi) {
            if (WaitForSingleObject(pi.process.get(), 0) == WAIT_TIMEOUT) TerminateProcess(pi.process.get(), 0);
            WaitForSingleObject(pi.process.get(), 5000);
        }
    }
    // A copy would end the same target a second time, and while the other object still needs it.
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    // The rectangle is in screen coordinates and stays all zero when the window no longer exists.
    RECT rect() const {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return r;
    }
    LONG exStyle() const { return GetWindowLongA(hwnd, GWL_EXSTYLE); }
    std::string text() const {
        char buf[256] = {};
        // For a window of another process this reads the stored title without sending a message,
        // so it works even if the target is busy. Titles are cut at 255 bytes.
        GetWindowTextA(hwnd, buf, sizeof buf);
        return buf;
    }
    // With 0 this asks whether the target has ended by now; otherwise it waits up to that many
    // milliseconds.
    bool ended(DWORD waitMs) const { return WaitForSingleObject(pi.process.get(), waitMs) == WAIT_OBJECT_0; }
};

// The text in what is added to each failure message, so one failing row of a batch can be told
// from the others.
void expectSilent(const RunResult& r, const std::string& what) {
    EXPECT_EQ(r.out, "") << what;
    expectQuiet(r, what);
}

// Runs one command to its end, so a test may look at the window afterwards. The list must not be
// empty, as its first entry labels a failure.
void bk(const std::vector<std::string>& args) { expectSilent(run(args), args[0]); }

// Here ok tells a window with alpha 0 from one that has no layered attributes at all, for which
// alpha and flags keep their zeros.
struct Layered {
    bool ok;
    BYTE alpha;
    DWORD flags;
};
Layered layered(HWND w) {
    COLORREF key = 0;
    Layered l{false, 0, 0};
    l.ok = GetLayeredWindowAttributes(w, &key, &l.alpha, &l.flags);
    return l;
}

}  // namespace

// Each command has a target of its own, so all of them can go into one batch without one hiding,
// moving or renaming a window that another still has to find.
TEST(WindowCommands, EachCommandActsOnTheTitledWindow) {
    Target close("bk close"), disable("bk disable"), enable("bk enable"), hide("bk hide"), show("bk show"),
        minimize("bk minimize"), maximize("bk maximize"), move("bk move"), moveHome("bk move home"),
        resize("bk resize"), resizeTwo("bk resize two"), retitle("bk retitle"), untitle("bk untitle"),
        onTop("bk on top"), caseless("bk Case Title"), partial("bk partial title");
    // The windows for /enablewindow and /showwindow start in the opposite state; otherwise a
    // command that did nothing would pass.
    EnableWindow(enable.hwnd, FALSE);
    ShowWindow(show.hwnd, SW_HIDE);
    // Sizes from before the batch: /movewindow must change the position and keep width and height.
    const RECT moveBefore = move.rect(), homeBefore = moveHome.rect();
    ASSERT_FALSE(IsWindowVisible(show.hwnd));
    ASSERT_FALSE(IsWindowEnabled(enable.hwnd));

    // $C8 is the hexadecimal form of 200, the top edge checked below. The last two rows look a
    // window up by a title in other letter case and by the beginning of a title; by default the
    // first must hit and the second must miss.
    const std::vector<std::vector<std::string>> commands = {
        {"/closewindow", "bk close"},
        {"/disablewindow", "bk disable"},
        {"/enablewindow", "bk enable"},
        {"/hidewindow", "bk hide"},
        {"/showwindow", "bk show"},
        {"/minimizewindow", "bk minimize"},
        {"/maximizewindow", "bk maximize"},
        {"/movewindow", "bk move", "300", "$C8"},
        {"/movewindow", "bk move home"},
        {"/resizewindow", "bk resize", "10", "20", "500", "400"},
        {"/resizewindow", "bk resize two", "800", "600"},
        {"/setwindowtitle", "bk retitle", "bk retitled"},
        {"/setwindowtitle", "bk untitle", ""},
        {"/windowontop", "bk on top"},
        {"/hidewindow", "BK CASE title"},
        {"/hidewindow", "bk partial"},
    };
    std::vector<std::string> tails;
    for (const auto& c : commands) tails.push_back(quoteArgs(c));
    std::vector<RunResult> results = runMany(tails);
    for (size_t i = 0; i < tails.size(); ++i) expectSilent(results[i], tails[i]);

    // Waits for the process to end first, which also means that its log is complete when the next
    // two lines read it.
    EXPECT_TRUE(close.ended(5000));
    EXPECT_TRUE(logHas(close.log, "close"));
    EXPECT_TRUE(logHas(close.log, "destroyed"));
    EXPECT_FALSE(IsWindowEnabled(disable.hwnd));
    EXPECT_TRUE(IsWindowEnabled(enable.hwnd));
    EXPECT_FALSE(IsWindowVisible(hide.hwnd));
    EXPECT_TRUE(IsWindowVisible(show.hwnd));
    // F020 is the system command for minimizing and F030 the one for maximizing. The target may
    // handle them after the command has returned, so the log and the window state are polled.
    EXPECT_TRUE(waitFor([&] { return logHas(minimize.log, "syscommand F020"); }));
    EXPECT_TRUE(waitFor([&] { return IsIconic(minimize.hwnd) != 0; }));
    EXPECT_TRUE(waitFor([&] { return logHas(maximize.log, "syscommand F030"); }));
    EXPECT_TRUE(waitFor([&] { return IsZoomed(maximize.hwnd) != 0; }));

    const RECT m = move.rect();
    EXPECT_EQ(m.left, 300);
    EXPECT_EQ(m.top, 200);
    EXPECT_EQ(m.right - m.left, moveBefore.right - moveBefore.left);
    EXPECT_EQ(m.bottom - m.top, moveBefore.bottom - moveBefore.top);
    // Without coordinates the window goes to 0, 0 and still keeps its size.
    const RECT h = moveHome.rect();
    EXPECT_EQ(h.left, 0);
    EXPECT_EQ(h.top, 0);
    EXPECT_EQ(h.right - h.left, homeBefore.right - homeBefore.left);

    const RECT r = resize.rect();
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 400);
    // Two numbers are the corner; width and height 0 shrink the window to
    // the platform's minimum size (a caption's height, a few buttons wide).
    const RECT r2 = resizeTwo.rect();
    EXPECT_EQ(r2.left, 800);
    EXPECT_EQ(r2.top, 600);
    EXPECT_LT(r2.right - r2.left, 200);
    EXPECT_LT(r2.bottom - r2.top, 60);

    EXPECT_EQ(retitle.text(), "bk retitled");
    // An empty title argument is a real value: it clears the title instead of being taken as
    // missing.
    EXPECT_EQ(untitle.text(), "");
    EXPECT_TRUE(onTop.exStyle() & WS_EX_TOPMOST);
    EXPECT_FALSE(IsWindowVisible(caseless.hwnd)) << "the title lookup ignores letter case";
    EXPECT_TRUE(IsWindowVisible(partial.hwnd)) << "a part of a title finds nothing";
}

TEST(WindowCommands, TransparencyAndToolWindowStyle) {
    Target half("bk alpha half"), full("bk alpha full"), zero("bk alpha zero"), junk("bk alpha junk"),
        above("bk alpha above"), below("bk alpha below"), tool("bk tool");
    // The tool window was made transparent first.
    bk({"/setwindowtransparency", "bk tool", "50"});
    // Makes sure the layered bit is set before /maketoolwindow runs; the comparison at the end
    // then shows that replacing the style removed it.
    ASSERT_TRUE(tool.exStyle() & WS_EX_LAYERED);
    // The styles before the batch, to prove that the percentages 101 and -1 leave the window
    // untouched.
    const LONG aboveStyle = above.exStyle(), belowStyle = below.exStyle();

    // "abc" is read as the number 0, so that window becomes fully transparent, while the two
    // numbers outside 0 to 100 are ignored.
    std::vector<RunResult> results = runMany({
        quoteArgs({"/setwindowtransparency", "bk alpha half", "50"}),
        quoteArgs({"/setwindowtransparency", "bk alpha full", "100"}),
        quoteArgs({"/setwindowtransparency", "bk alpha zero", "0"}),
        quoteArgs({"/setwindowtransparency", "bk alpha junk", "abc"}),
        quoteArgs({"/setwindowtransparency", "bk alpha above", "101"}),
        quoteArgs({"/setwindowtransparency", "bk alpha below", "-1"}),
        quoteArgs({"/maketoolwindow", "bk tool"}),
    });
    for (const RunResult& r : results) expectSilent(r, "transparency");

    struct Case {
        // A reference, because a Target cannot be copied.
        Target& target;
        // The percentage is scaled to 255 and cut: 50 gives 127.5, so 127, and 100 gives 255.
        BYTE alpha;
    } cases[] = {{half, 127}, {full, 255}, {zero, 0}, {junk, 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(c.target.exStyle() & WS_EX_LAYERED) << c.target.title;
        EXPECT_TRUE(c.target.exStyle() & WS_EX_WINDOWEDGE) << c.target.title << ": other bits stay";
        const Layered l = layered(c.target.hwnd);
        EXPECT_TRUE(l.ok) << c.target.title;
        EXPECT_EQ(l.alpha, c.alpha) << c.target.title;
        // The alpha flag must stand alone, so no colour key was set along with it.
        EXPECT_EQ(l.flags, static_cast<DWORD>(LWA_ALPHA)) << c.target.title;
    }
    EXPECT_TRUE(IsWindow(zero.hwnd) && IsWindowVisible(zero.hwnd)) << "alpha 0 still exists";
    EXPECT_EQ(above.exStyle(), aboveStyle);
    EXPECT_EQ(below.exStyle(), belowStyle);
    // Also rules out that the two windows were layered before the batch, in which case unchanged
    // styles would prove little.
    EXPECT_FALSE(above.exStyle() & WS_EX_LAYERED);

    // The extended style is replaced. The platform adds WS_EX_WINDOWEDGE by
    // itself to a window with a sizing frame, whatever is written.
    EXPECT_EQ(tool.exStyle() & ~WS_EX_WINDOWEDGE, WS_EX_TOOLWINDOW);
    EXPECT_TRUE(IsWindowVisible(tool.hwnd));
}

// Runs fourteen commands with three titles each. The title "bk" is the beginning of the target's
// own title, so a lookup that accepted parts would hit the window, and the empty title must not
// match it either.
TEST(WindowCommands, MissingWindowChangesNothing) {
    Target t("bk bystander");
    const RECT before = t.rect();
    const LONG style = t.exStyle();
    std::vector<std::string> tails;
    for (const char* cmd : {"/closewindow", "/disablewindow", "/hidewindow", "/minimizewindow", "/maximizewindow",
                            "/movewindow", "/resizewindow", "/setwindowtitle", "/windowontop", "/maketoolwindow",
                            "/setwindowtransparency", "/setforegroundwindow", "/enablewindow", "/showwindow"})
        for (const char* title : {"bk no such window", "", "bk"})
            tails.push_back(quoteArgs({cmd, title, "5", "5", "50", "50"}));
    for (const RunResult& r : runMany(tails)) expectSilent(r, "missing window");
    // A message posted by mistake would be handled only after the command had returned, so the
    // target gets a moment before the test checks that nothing happened.
    Sleep(200);
    const RECT after = t.rect();
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_EQ(t.exStyle(), style);
    EXPECT_TRUE(IsWindowVisible(t.hwnd));
    EXPECT_TRUE(IsWindowEnabled(t.hwnd));
    EXPECT_EQ(t.text(), "bk bystander");
    EXPECT_TRUE(linesWith(t.log, "close").empty());
    EXPECT_TRUE(linesWith(t.log, "syscommand").empty());
}

// Shows that moving, resizing and putting a window on top also bring it to the foreground, as
// /setforegroundwindow does.
TEST(WindowCommands, ForegroundAndActivatingCommands) {
    Target a("bk front a"), b("bk front b");
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"/setforegroundwindow", "bk front a"}},
        {{"/movewindow", "bk front a", "40", "40"}},
        {{"/resizewindow", "bk front a", "40", "40", "300", "200"}},
        {{"/windowontop", "bk front a"}},
    };
    for (const Case& c : cases) {
        // The other window is put in front before every case. Otherwise the first command would
        // leave its window there and the later ones would pass without doing anything.
        SetForegroundWindow(b.hwnd);
        ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == b.hwnd; })) << c.args[0];
        bk(c.args);
        EXPECT_TRUE(waitFor([&] { return GetForegroundWindow() == a.hwnd; })) << c.args[0];
    }
}

TEST(WindowCommands, CloseWaitsForTheWindowsQuestion) {
    Target t("bk asking", "--ask-on-close");
    // Started without waiting for its end, because the command is meant to block while the test
    // looks for the question and answers it.
    const StartedProcess pi =
        startProcess("\"" + batkitPath() + "\" /closewindow \"bk asking\"");
    HWND question = nullptr;
    // The condition stores the handle it finds, so question is valid once the wait has succeeded.
    ASSERT_TRUE(waitFor([&] { return (question = FindWindowA(nullptr, "target_window question")) != nullptr; }));
    EXPECT_EQ(WaitForSingleObject(pi.process.get(), 500), static_cast<DWORD>(WAIT_TIMEOUT))
        << "/closewindow returned while the question was open";
    // Answer "No": the window stays, and the command returns.
    PostMessageA(question, WM_COMMAND, IDNO, 0);
    // The command must come back after the answer even though the window was not closed, and with
    // exit code 0.
    EXPECT_EQ(WaitForSingleObject(pi.process.get(), 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 1;
    // The variable starts at 1, so a failed query cannot pass for success.
    GetExitCodeProcess(pi.process.get(), &code);
    EXPECT_EQ(code, 0u);
    // 7 is the value of IDNO, the button posted above.
    EXPECT_TRUE(logHas(t.log, "answer 7"));
    EXPECT_TRUE(IsWindow(t.hwnd));
    EXPECT_FALSE(t.ended(0));
}

// The layout check reads the virtual key from the low byte and the shift state from the high byte:
// 0x131 is the 1 key with Shift, 0x142 the B key with Shift. On another layout the key codes
// expected below would not hold.
TEST(InputCommands, SendKeysTypesEachByteWithTheShiftRule) {
    // The expected events assume the US layout that Wine reads from Xvfb.
    if (VkKeyScanA('!') != 0x131 || VkKeyScanA('B') != 0x142)
        GTEST_SKIP() << "keyboard layout is not US: VkKeyScanA('!') = " << VkKeyScanA('!');
    Target t("bk typing");
    bk({"/setforegroundwindow", "bk typing"});
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == t.hwnd; }));
    // A byte with no key in the layout types nothing, and neither does "".
    char noKey = 0;
    // Stops at the first byte from A1 up for which the layout lookup returns -1, and the next
    // assertion requires that one was found.
    for (int c = 0xA1; c <= 0xFF && !noKey; ++c)
        if (VkKeyScanA(static_cast<char>(c)) == -1) noKey = static_cast<char>(c);
    ASSERT_NE(noKey, 0) << "every byte has a key in this layout";
    // This and the following command run before the real text, so any key they pressed by mistake
    // would appear at the front of the log compared below.
    bk({"/sendkeys", ""});
    bk({"/sendkeys", std::string(1, noKey)});
    bk({"/sendkeys", "aB1!"});
    // The capital B is typed with the left Shift key, A0, which goes down before the letter and
    // once more after it before it is released. The exclamation mark gets no Shift, so its key
    // arrives as the digit 1.
    const std::vector<std::string> expected = {
        "key down 41 1 0", "key up 41 1 0",                                                      // a
        "key down A0 1 0", "key down 42 1 0", "key up 42 1 0", "key down A0 1 0", "key up A0 1 0",  // B
        "key down 31 1 0", "key up 31 1 0",                                                      // 1
        "key down 31 1 0", "key up 31 1 0",                                                      // ! as 1
    };
    // The result of the wait is not used: after a timeout the comparisons below fail and show what
    // did arrive.
    waitFor([&] { return linesWith(t.log, "key ").size() >= expected.size() && linesWith(t.log, "char ").size() >= 4; });
    EXPECT_EQ(linesWith(t.log, "key "), expected);
    char text[64] = {};
    // The call returns after the target's own thread has answered, and the system copies the text
    // of this message across the process border.
    SendMessageA(t.edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "aB11");

    // The brackets are on the shifted 9 and 0 of a US layout, so they come out
    // as those digits. Wine's layout from the X server's default keymap has
    // no key with a virtual-key code for them (the keymap's keypad brackets
    // are found first), and there they are skipped.
    const bool bracketsHaveKeys = VkKeyScanA('(') == 0x139 && VkKeyScanA(')') == 0x130;
    if (!bracketsHaveKeys) EXPECT_EQ(VkKeyScanA('('), -1);
    // Every character is reduced to its key without Shift: ( x ) ! % become 9 x 0 1 5, or x 1 5
    // where the brackets are skipped.
    const std::string typed = bracketsHaveKeys ? "9x015" : "x15";
    bk({"/sendkeys", "(x)!%"});
    // Counts on from the four characters typed before, since the log is never emptied: nine in all
    // with bracket keys, seven without.
    waitFor([&] { return linesWith(t.log, "char ").size() >= 4 + typed.size(); });
    SendMessageA(t.edit, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::string(text), "aB11" + typed);
}

TEST(InputCommands, CursorAndClicks) {
    Target t("bk clicks");
    bk({"/setforegroundwindow", "bk clicks"});
    RECT client{};
    GetClientRect(t.hwnd, &client);
    // A point in client coordinates, halfway across and three quarters of the way down.
    POINT inside{client.right / 2, client.bottom * 3 / 4};  // the bottom half: the window itself
    POINT screen = inside;
    // Converts in place, so screen starts as a copy and inside keeps the client coordinates needed
    // for the log.
    ClientToScreen(t.hwnd, &screen);
    bk({"/setcursor", std::to_string(screen.x), std::to_string(screen.y)});
    std::vector<RunResult> pos = runMany({"/getcursorposx", "/getcursorposy"});
    EXPECT_EQ(pos[0].out, std::to_string(screen.x));
    EXPECT_EQ(pos[1].out, std::to_string(screen.y));

    // The two kinds of log lines use different coordinates: "mouse" lines are compared with the
    // client position, "llmouse" lines with the screen position followed by 0.
    const std::string at = " " + std::to_string(inside.x) + " " + std::to_string(inside.y);
    const std::string llAt = " " + std::to_string(screen.x) + " " + std::to_string(screen.y) + " 0";
    bk({"/mouseclick", "-ldc"});
    // A double click reaches the window as four messages: down, up, the double-click message in
    // place of the second press, and up.
    ASSERT_TRUE(waitFor([&] { return linesWith(t.log, "mouse ").size() >= 4; }));
    EXPECT_EQ(linesWith(t.log, "mouse "),
              (std::vector<std::string>{"mouse lbuttondown" + at, "mouse lbuttonup" + at, "mouse lbuttondblclk" + at,
                                        "mouse lbuttonup" + at}));
    // Let the double-click time pass so that each further command is seen alone.
    Sleep(GetDoubleClickTime() + 100);
    bk({"/mouseclick", "-rdc"});
    Sleep(GetDoubleClickTime() + 100);
    bk({"/mouseclick", "-RC"});  // not a kind: a left click
    // Ten events are due: four for the left double click, four for the right one and two for the
    // single left click.
    ASSERT_TRUE(waitFor([&] { return linesWith(t.log, "llmouse ").size() >= 10; }));
    EXPECT_EQ(linesWith(t.log, "llmouse "),
              (std::vector<std::string>{"llmouse lbuttondown" + llAt, "llmouse lbuttonup" + llAt,
                                        "llmouse lbuttondown" + llAt, "llmouse lbuttonup" + llAt,
                                        "llmouse rbuttondown" + llAt, "llmouse rbuttonup" + llAt,
                                        "llmouse rbuttondown" + llAt, "llmouse rbuttonup" + llAt,
                                        "llmouse lbuttondown" + llAt, "llmouse lbuttonup" + llAt}));
    // Shows that the two right clicks were close enough in time for the window to get them as a
    // double click.
    EXPECT_TRUE(logHas(t.log, "mouse rbuttondblclk" + at));
    POINT now{};
    GetCursorPos(&now);
    EXPECT_EQ(now.x, screen.x) << "clicks do not move the cursor";
    EXPECT_EQ(now.y, screen.y);

    // Out of the desktop: the platform clips, and the queries print what it kept.
    bk({"/setcursor", "-5000", "99999"});
    // The expected values are read from the system after the move, since the clipped position
    // depends on the desktop's size.
    pos = runMany({"/getcursorposx", "/getcursorposy"});
    GetCursorPos(&now);
    EXPECT_EQ(pos[0].out, std::to_string(now.x));
    EXPECT_EQ(pos[1].out, std::to_string(now.y));
    // The x of -5000 must have been clipped to the left edge of the virtual screen, assuming the
    // desktop does not reach that far.
    EXPECT_EQ(now.x, GetSystemMetrics(SM_XVIRTUALSCREEN));
}

// The console program works through a script and logs the state of its console before the first
// line and after each one. The test then reads that log instead of watching the window itself.
TEST(WindowCommands, SelfCommandsActOnTheSharedConsole) {
    const std::string dir = makeTempSubdir("console");
    const std::string script = joinPath(dir, "script.txt"), log = joinPath(dir, "console.log");
    const std::string exe = "\"" + batkitPath() + "\"";
    // Four commands share the console and two are marked detached. The order matters: each later
    // state is judged by what the earlier commands left behind.
    writeFile(script, exe + " /hideself\r\n" + exe + " /showself\r\n" + exe + " /setconsoletransparency 50\r\n" +
                          exe + " /setconsoletransparency 101\r\n" + "detached " + exe + " /hideself\r\n" +
                          "detached " + exe + " /setconsoletransparency 10\r\n");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = "\"" + joinPath(buildDir(), "console_host.exe") + "\" \"" + script + "\" \"" + log + "\"";
    // A new console is needed because /hideself would otherwise act on the console of the test
    // run. The command line is passed as a writable buffer, which the parameter's type demands.
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                               dir.c_str(), &si, &pi));
    // The two objects take over the raw handles and close them on every way out of the test.
    const batkit::win32::KernelHandle process(pi.hProcess), thread(pi.hThread);
    EXPECT_EQ(WaitForSingleObject(process.get(), 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    std::vector<std::string> lines = readLines(log);
    // One line for the console handle, seven states for six commands, and the closing "done".
    ASSERT_EQ(lines.size(), 9u) << readFile(log);
    EXPECT_EQ(lines.back(), "done");
    unsigned long console = 0;
    // The console's window handle in hexadecimal; it stays 0 when there is no such window, which
    // is tested below.
    std::sscanf(lines[0].c_str(), "console %lx", &console);
    // The field types match the formats in the sscanf call below, so a change to one needs the
    // same change in the other.
    struct State {
        unsigned visible;
        unsigned long style;
        unsigned alpha;
        unsigned long flags;
    };
    std::vector<State> states;
    // Leaves out the first line, which holds the handle, and the last, which is "done". After this
    // states[0] is the start and states[i] follows command i.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        State s{};
        std::sscanf(lines[i].c_str(), "state %x %lx %x %lx", &s.visible, &s.style, &s.alpha, &s.flags);
        states.push_back(s);
    }
    if (!console) {
        // No console window on this platform: every self command does nothing.
        for (const State& s : states) EXPECT_EQ(s.visible, 0u);
        return;
    }
    EXPECT_EQ(states[0].visible, 1u);
    EXPECT_FALSE(states[0].style & WS_EX_LAYERED);
    EXPECT_EQ(states[1].visible, 0u) << "/hideself";
    EXPECT_EQ(states[2].visible, 1u) << "/showself";
    EXPECT_TRUE(states[3].style & WS_EX_LAYERED) << "/setconsoletransparency 50";
    // 50 percent of 255, cut to a whole number.
    EXPECT_EQ(states[3].alpha, 127u);
    EXPECT_EQ(states[3].flags, static_cast<unsigned long>(LWA_ALPHA));
    EXPECT_EQ(states[4].alpha, 127u) << "101 changes nothing";
    // Without a console of its own the run touches no console window.
    EXPECT_EQ(states[5].visible, 1u) << "detached /hideself";
    // Had the detached run reached the console, its 10 percent would have changed alpha to 25.
    EXPECT_EQ(states[6].alpha, 127u) << "detached /setconsoletransparency";
}

// A window titled in Greek is found by its title as passed, and takes a
// Cyrillic title as written.
TEST(WindowCommands, TitlesInEveryLanguage) {
    // The process id makes the title unlike that of any window left by another run, so the lookup
    // can only find this one.
    const std::wstring greek = L"\x03B1\x03B2\x03B3 window " + std::to_wstring(GetCurrentProcessId());
    const std::wstring cyrillic = L"\x0416\x0443\x043A";
    HWND window = nullptr;
    DWORD ownerId = 0;
    // A manual-reset event that starts unset. It tells the test when the thread has filled in
    // window and ownerId.
    const batkit::win32::KernelHandle ready(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    // The window's own thread answers the title messages another process sends.
    std::thread owner([&] {
        // Written before the event is set, so the test can use the value once its wait has
        // succeeded.
        ownerId = GetCurrentThreadId();
        // A window belongs to the thread that creates it, so it must be made here, on the thread
        // that runs the message loop.
        window = CreateWindowExW(0, L"STATIC", greek.c_str(), WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        // Set even when no window could be made, so the test does not sit out its timeout in that
        // case.
        SetEvent(ready.get());
        MSG msg;
        while (window && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    });
    WaitForSingleObject(ready.get(), 10000);
    if (!window) {
        ADD_FAILURE() << "the test window could not be made";
        owner.join();  // its thread ends at once without a window
        return;
    }
    expectQuiet(runWide(L"/setwindowtitle \"" + greek + L"\" \"" + cyrillic + L"\""));
    wchar_t now[64] = {};
    // The window belongs to this process, so the call sends a message to the owner thread and
    // depends on its loop still running.
    GetWindowTextW(window, now, 64);
    EXPECT_TRUE(cyrillic == now);
    // The look-alike of the title finds nothing: no window is touched.
    expectQuiet(runWide(L"/setwindowtitle \"???\" changed"));
    GetWindowTextW(window, now, 64);
    EXPECT_TRUE(cyrillic == now);
    // Closing destroys the window but does not end the thread's loop by itself; the quit message
    // behind it does, and without that the join would never return.
    PostMessageW(window, WM_CLOSE, 0, 0);
    PostThreadMessageW(ownerId, WM_QUIT, 0, 0);
    owner.join();
}

namespace {

// A UTF-16 unit needs at most three bytes in UTF-8, so four per unit are always enough. A failed
// or empty conversion returns 0 and gives an empty string. Used to make failure messages readable.
std::string utf8(const std::wstring& text) {
    std::string out(text.size() * 4 + 1, '\0');
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                      static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// Sends the wide form of the message, so characters outside the code page come back intact. At
// most 511 units are read.
std::wstring editText(HWND edit) {
    wchar_t text[512] = {};
    SendMessageW(edit, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text));
    return text;
}

// Puts the key list between quotes and escapes nothing, so the list itself must not contain a
// quote.
RunResult pressKeys(const std::wstring& keys, const RunOptions& options = {}) {
    return runWide(L"/presskeys \"" + keys + L"\"", options);
}

// Takes the list by value and moves it in; all other options keep their defaults.
RunOptions withEnvironment(std::vector<std::pair<std::string, std::optional<std::string>>> variables) {
    RunOptions o;
    o.environment = std::move(variables);
    return o;
}

// No modifier key is held down now, and every press of one the target saw
// was followed by its release.
void expectModifiersUp(const Target& t) {
    // The high bit of the returned state means that the key is down at this moment.
    for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN})
        EXPECT_FALSE(GetAsyncKeyState(vk) & 0x8000) << "held down: " << vk;
    // 10, 11 and 12 are the general codes of Shift, Ctrl and Alt, A0 to A5 their left and right
    // forms, and 5B is the left Windows key.
    for (const char* code : {"10", "11", "12", "A0", "A1", "A2", "A3", "A4", "A5", "5B"}) {
        // The blank after the code keeps a longer code with the same beginning from being counted.
        const std::string down = std::string("key down ") + code + " ", up = std::string("key up ") + code + " ";
        size_t downs = 0, ups = 0;
        for (const std::string& l : linesWith(t.log, "key ")) {
            // The comparison counts as 1 or 0, so each sum is the number of matching lines.
            downs += l.rfind(down, 0) == 0;
            ups += l.rfind(up, 0) == 0;
        }
        EXPECT_EQ(downs, ups) << "presses and releases of key " << code;
    }
}

}  // namespace

// Types each list into an emptied edit control and compares the resulting text, so what counts is
// the effect of the keys and not their event order. It is skipped unless a and Shift+A are where a
// US layout has them.
TEST(PressKeys, NamedKeysModifiersRepeatsAndLiterals) {
    if (VkKeyScanW(L'a') != 0x41 || VkKeyScanW(L'A') != 0x141)
        GTEST_SKIP() << "keyboard layout is not US: VkKeyScanW('a') = " << VkKeyScanW(L'a');
    // The edit control has to accept several lines, or Enter would leave no line breaks to
    // compare.
    Target t("bk press", "--multiline");
    bk({"/setforegroundwindow", "bk press"});
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == t.hwnd; }));
    // Characters the US layout has no key for type as themselves.
    ASSERT_EQ(VkKeyScanW(L'\x0416'), -1);
    // For example "abcd+{LEFT 2}Z" selects c and d, which Z then replaces, giving abZ. In
    // "abc{HOME}{DEL}{END}{BS}X" the a and then the c are deleted before X is added, giving bX. A
    // repeat count of 0 types nothing.
    const struct {
        std::wstring keys, text;
    } cases[] = {
        {L"hello~world{ENTER}", L"hello\r\nworld\r\n"},           // Enter makes a new line
        {L"old^anew", L"new"},                                     // Ctrl+A selects everything
        {L"abcd+{LEFT 2}Z", L"abZ"},                               // Shift+arrows select
        {L"abc{HOME}{DEL}{END}{BS}X", L"bX"},
        {L"{x 3}{ENTER 2}{y 0}z", L"xxx\r\n\r\nz"},
        {L"+(abc)d+e", L"ABCdE"},
        {L"{+}{^}{%}{~}{{}{}}{(}{)}", L"+^%~{}()"},
        {L"\x00E9\x0416\xD83D\xDE00 A{\x0416 2}", L"\x00E9\x0416\xD83D\xDE00 A\x0416\x0416"},
    };
    for (const auto& c : cases) {
        // Clears what the previous case typed; each expected text assumes an empty control.
        SendMessageW(t.edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));
        expectQuiet(pressKeys(c.keys));
        waitFor([&] { return editText(t.edit) == c.text; });
        EXPECT_TRUE(editText(t.edit) == c.text) << utf8(c.keys) << " gave " << utf8(editText(t.edit));
    }
    // Has to come before Alt+F4: it compares presses with releases in the log, and the closing
    // window would miss the last release.
    expectModifiersUp(t);
    // Alt+F4 closes the window (whose hook then no longer sees Alt go up).
    expectQuiet(pressKeys(L"%{F4}"));
    // F060 is the system command for closing a window.
    EXPECT_TRUE(waitFor([&] { return logHas(t.log, "syscommand F060"); }));
    EXPECT_TRUE(t.ended(5000));
    // The log can no longer show the release of Alt, so the key's present state is asked instead.
    EXPECT_FALSE(GetAsyncKeyState(VK_MENU) & 0x8000);
}

// Several lists begin with valid keys, such as "ab" before the unknown name. They show that a list
// is checked as a whole before the first key is pressed.
TEST(PressKeys, MalformedListsTypeNothing) {
    Target t("bk press wrong");
    bk({"/setforegroundwindow", "bk press wrong"});
    ASSERT_TRUE(waitFor([&] { return GetForegroundWindow() == t.hwnd; }));
    // Positions in the messages count characters from 1. In the sixth row the Cyrillic letter is
    // character 1 and the brace character 2, so the x after the blank is character 8, although the
    // letter takes two bytes in UTF-8.
    const struct {
        std::wstring keys;
        std::string reason;
    } cases[] = {
        {L"ab{FOO}cd", "\"{FOO}\" at character 3 is no key name"},
        {L"^+(ab", "\"(\" at character 3 is not closed"},
        {L"abc{ENTER", "\"{\" at character 4 is not closed"},
        {L"a)b", "\")\" at character 2 closes no group (write {)} for the character)"},
        {L"a}", "\"}\" at character 2 closes no brace (write {}} for the character)"},
        {L"\x0416{LEFT x}", "the repeat count at character 8 is not a number from 0 to 10000"},
        {L"abc^", "\"^\" at character 4 has no key after it"},
    };
    // With this value the program is expected to write its message to the error output and to
    // return a nonzero exit code.
    const RunOptions errors = withEnvironment({{"BATKIT_ERRORS", "2"}});
    for (const auto& c : cases) {
        const RunResult r = pressKeys(c.keys, errors);
        EXPECT_EQ(r.exitCode, 1u) << c.reason;
        EXPECT_EQ(r.out, "") << c.reason;
        EXPECT_EQ(r.err, "batkit /presskeys: " + c.reason + "; nothing was typed\r\n");
    }
    // The window was listening all along: a good list arrives.
    expectQuiet(pressKeys(L"ok"));
    ASSERT_TRUE(waitFor([&] { return editText(t.edit) == L"ok"; })) << utf8(editText(t.edit));
    // Two letters make two presses and two releases, so nothing from the seven refused lists got
    // into the log.
    EXPECT_EQ(linesWith(t.log, "key ").size(), 4u) << "only the good list pressed keys";
    expectModifiersUp(t);
}

TEST(WaitForWindow, LateNeverClosedAndHidden) {
    // With this value the exit code reports the result while the error output stays empty, as the
    // rows at the end check.
    const RunOptions codes = withEnvironment({{"BATKIT_ERRORS", "1"}});
    Target stays("bk stays"), closes("bk closing"), hidden("bk hidden");
    ShowWindow(hidden.hwnd, SW_HIDE);
    const DWORD start = GetTickCount();
    // Each on a thread of its own while the test goes on.
    AsyncRun late(quoteArgs({"/waitforwindow", "bk late", "20"}), 30000);
    // This wait and the three around it overlap, so the test lasts about as long as the slowest
    // one and not as long as their sum.
    AsyncRun closing(quoteArgs({"/waitforwindowclose", "bk closing", "20"}), 30000);
    AsyncRun never(quoteArgs({"/waitforwindow", "bk never", "2"}), 30000, codes);
    AsyncRun neverDefault(quoteArgs({"/waitforwindow", "bk never"}), 30000, codes);
    // Leaves the runs time to begin waiting before the late window appears and the other one
    // closes. The lower bounds of 1500 ms below rest on this pause.
    Sleep(1500);
    Target lateWindow("bk late");
    // Measured after the target reported itself ready, so the bounds below allow for however long
    // it took to start.
    const DWORD lateShown = GetTickCount() - start;
    PostMessageW(closes.hwnd, WM_CLOSE, 0, 0);

    const RunResult l = late.finish();
    EXPECT_EQ(l.out, "1");
    expectQuiet(l, "late");
    EXPECT_GE(l.elapsedMs, 1500u);
    EXPECT_LT(l.elapsedMs, lateShown + 1000u) << "returned soon after the window came";
    const RunResult c = closing.finish();
    EXPECT_EQ(c.out, "1");
    expectQuiet(c, "closing");
    EXPECT_GE(c.elapsedMs, 1500u);
    // More room than for the late window, since the target must first handle the message and
    // destroy its window.
    EXPECT_LT(c.elapsedMs, lateShown + 5000u);
    EXPECT_TRUE(closes.ended(5000));

    // The time runs out within a second of the limit: 0 and code 2.
    for (auto [waiter, limit] : {std::pair{&never, 2000u}, std::pair{&neverDefault, 10000u}}) {
        // The second run was given no number of seconds and must stop after ten, the default
        // limit.
        const RunResult r = waiter->finish();
        EXPECT_EQ(r.out, "0") << limit;
        EXPECT_EQ(r.exitCode, 2u) << limit;
        // Together with the next line this holds the wait to its limit: never shorter, and less
        // than one second longer.
        EXPECT_GE(r.elapsedMs, limit);
        EXPECT_LT(r.elapsedMs, limit + 1000) << limit;
    }

    // A window that is there, or gone, answers at once; a hidden one counts
    // as gone; a bad number of seconds waits for nothing.
    const struct {
        // The rows cover both ends of the accepted range: 86400 seconds is allowed, 86401 and 0
        // are not. Fractions, negative numbers and words are refused as well.
        std::vector<std::string> args;
        std::string out;
        // 0 means the wait succeeded, 2 that the time ran out, and 1 that the arguments were
        // refused, in which case nothing is printed.
        DWORD code;
    } cases[] = {
        {{"/waitforwindow", "BK STAYS"}, "1", 0},
        {{"/waitforwindow", "bk stays", "86400"}, "1", 0},
        {{"/waitforwindowclose", "bk not here", "$10"}, "1", 0},
        {{"/waitforwindow", "bk hidden", "1"}, "0", 2},
        {{"/waitforwindowclose", "bk hidden", "1"}, "1", 0},
        {{"/waitforwindowclose", "bk stays", "1"}, "0", 2},
        {{"/waitforwindow", "bk stays", "0"}, "", 1},
        {{"/waitforwindow", "bk stays", "86401"}, "", 1},
        {{"/waitforwindowclose", "bk stays", "-1"}, "", 1},
        {{"/waitforwindowclose", "bk stays", "1.5"}, "", 1},
        {{"/waitforwindow", "bk stays", "ten"}, "", 1},
    };
    std::vector<std::string> tails;
    for (const auto& row : cases) tails.push_back(quoteArgs(row.args));
    const std::vector<RunResult> results = runMany(tails, codes);
    for (size_t i = 0; i < tails.size(); ++i) {
        EXPECT_EQ(results[i].out, cases[i].out) << tails[i];
        EXPECT_EQ(results[i].exitCode, cases[i].code) << tails[i];
        EXPECT_EQ(results[i].err, "") << tails[i];
        // For the row with 86400 seconds this shows that a window already present ends the wait at
        // once.
        EXPECT_LT(results[i].elapsedMs, 5000u) << tails[i];
    }
}

// The titles of one and two both match "bk match alpha" when letter case is ignored, so the
// stacking order decides between them. Each successful command renames its window, which shows
// which one was hit; later steps rely on these new titles.
TEST(TitleMatch, EachModeTakesTheTopmostMatch) {
    Target one("bk match Alpha one"), two("bk match alpha two"), beta("xx bk match beta");
    const auto mode = [](const char* value) {
        return withEnvironment({{"BATKIT_TITLE_MATCH", value}, {"BATKIT_ERRORS", "2"}});
    };
    // Raised above the other targets in the stacking order (windows kept
    // always-on-top may stay above it).
    const auto toTop = [&](const Target& t) {
        // Changes the stacking order alone; position and size are kept by the flags.
        SetWindowPos(t.hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        // Walks down from the top and stops at the first of the three targets, passing over other
        // programs' windows. The assertion inside the lambda ends only the lambda, so a failure
        // here does not stop the test.
        HWND first = GetTopWindow(nullptr);
        while (first && first != one.hwnd && first != two.hwnd && first != beta.hwnd)
            first = GetWindow(first, GW_HWNDNEXT);
        ASSERT_EQ(first, t.hwnd) << t.title;
    };

    // Both Alpha windows begin with the text, so the raised one must be renamed and the other must
    // keep its title.
    toTop(two);
    expectQuiet(run({"/setwindowtitle", "BK MATCH ALPHA", "bk match alpha two (start)"}, mode("start")));
    EXPECT_EQ(two.text(), "bk match alpha two (start)");
    EXPECT_EQ(one.text(), "bk match Alpha one");
    // The order is reversed and the other window must now be hit. The mode is given with blanks
    // and a capital letter, which must be accepted.
    toTop(one);
    expectQuiet(run({"/setwindowtitle", "MATCH ALPHA", "bk match Alpha one (contains)"}, mode(" Contains ")));
    EXPECT_EQ(one.text(), "bk match Alpha one (contains)");
    EXPECT_EQ(two.text(), "bk match alpha two (start)");
    // No window is raised for this step, because beta is the only target whose title contains the
    // text.
    expectQuiet(run({"/setwindowtitle", "match BETA", "xx bk match beta (contains)"}, mode("contains")));
    EXPECT_EQ(beta.text(), "xx bk match beta (contains)");

    // A part that is not the beginning, and any part under exact or the
    // default: nothing is found and nothing changes.
    const struct {
        // An empty value is expected to work like the default, which compares whole titles.
        const char* mode;
        std::vector<std::string> args;
        std::string err;
    } misses[] = {
        {"start", {"/hidewindow", "bk match beta"}, "no window has a title beginning with \"bk match beta\""},
        {"exact", {"/hidewindow", "bk match"}, "no window has the title \"bk match\""},
        {"", {"/hidewindow", "bk match alpha"}, "no window has the title \"bk match alpha\""},
        {"contains", {"/hidewindow", "no such part"}, "no window has a title containing \"no such part\""},
    };
    // In the first case the text does occur in the title of beta, but behind "xx ", so it is no
    // beginning.
    for (const auto& m : misses) {
        const RunResult r = run(m.args, mode(m.mode));
        EXPECT_EQ(r.exitCode, 2u) << m.err;
        EXPECT_EQ(r.err, "batkit /hidewindow: " + m.err + "\r\n");
    }
    for (const Target* t : {&one, &two, &beta}) EXPECT_TRUE(IsWindowVisible(t->hwnd)) << t->title;

    // Hidden windows are found by the window commands, not by the waits.
    ShowWindow(beta.hwnd, SW_HIDE);
    // The window exists and its title matches, but it is hidden, so the wait runs out after its
    // second and prints 0.
    const RunResult hiddenWait = run({"/waitforwindow", "xx bk", "1"}, mode("start"));
    EXPECT_EQ(hiddenWait.out, "0");
    expectQuiet(run({"/showwindow", "xx bk"}, mode("start")));
    EXPECT_TRUE(IsWindowVisible(beta.hwnd));
    const RunResult shownWait = run({"/waitforwindow", "xx bk", "1"}, mode("start"));
    EXPECT_EQ(shownWait.out, "1");
    expectQuiet(shownWait);
    // Finds the title given to two earlier, "bk match alpha two (start)", in other letter case.
    // That window stays visible, so waiting for it to close must fail.
    const RunResult closeWait = run({"/waitforwindowclose", "two (START)", "1"}, mode("contains"));
    EXPECT_EQ(closeWait.out, "0");
    EXPECT_EQ(closeWait.exitCode, 2u);
    EXPECT_EQ(closeWait.err,
              "batkit /waitforwindowclose: a visible window still has a title containing \"two (START)\" after 1 s\r\n");

    // A value that is no mode, and an empty title under a partial mode, stop
    // every titled command before it acts.
    const struct {
        // The third and fourth rows matter because every title begins with and contains the empty
        // text, so an unchecked lookup would act on an arbitrary window.
        const char* mode;
        std::vector<std::string> args;
        std::string err;
    } refused[] = {
        {"begin", {"/hidewindow", "xx bk match beta (contains)"},
         "batkit /hidewindow: BATKIT_TITLE_MATCH=\"begin\" cannot be used: it is none of exact, start and contains; "
         "no window was looked for\r\n"},
        {"partial", {"/waitforwindow", "bk match", "5"},
         "batkit /waitforwindow: BATKIT_TITLE_MATCH=\"partial\" cannot be used: it is none of exact, start and "
         "contains; no window was looked for\r\n"},
        {"contains", {"/hidewindow", ""},
         "batkit /hidewindow: an empty title would match every window with BATKIT_TITLE_MATCH set; no window was "
         "looked for\r\n"},
        {"start", {"/waitforwindowclose", "", "5"},
         "batkit /waitforwindowclose: an empty title would match every window with BATKIT_TITLE_MATCH set; no "
         "window was looked for\r\n"},
    };
    for (const auto& r : refused) {
        const RunResult got = run(r.args, mode(r.mode));
        EXPECT_EQ(got.exitCode, 1u) << r.err;
        EXPECT_EQ(got.out, "") << r.err;
        EXPECT_EQ(got.err, r.err);
        // Less than the 5 seconds that the two waits in the table ask for, so they were refused
        // without waiting.
        EXPECT_LT(got.elapsedMs, 4000u) << r.err;
    }
    for (const Target* t : {&one, &two, &beta}) EXPECT_TRUE(IsWindowVisible(t->hwnd)) << t->title;
}

// A run never takes the console window it runs in for a window it looks
// for by a part of its title: that title shows the running command line.
TEST(TitleMatch, TheRunsOwnConsoleIsPassedOver) {
    // The console gets a title that contains the searched text. A run inside that console must not
    // hide it, while a detached run must be able to.
    const std::string dir = makeTempSubdir("console match");
    const std::string script = joinPath(dir, "script.txt"), log = joinPath(dir, "console.log");
    const std::string exe = "\"" + batkitPath() + "\"";
    // The process id keeps the part from matching a console left by another run.
    const std::string part = "console probe " + std::to_string(GetCurrentProcessId());
    // The first line sets a title shaped like a running command line. Then come the run inside the
    // console, a detached run that hides it and a detached one that shows it again.
    writeFile(script, "title bk " + part + " - " + exe + " /hidewindow\r\n" + exe + " /hidewindow \"" + part +
                          "\"\r\n" + "detached " + exe + " /hidewindow \"" + part + "\"\r\n" + "detached " + exe +
                          " /showwindow \"" + part + "\"\r\n");
    // Set in the test's own environment, because the console program and the runs it starts
    // inherit it from there.
    SetEnvironmentVariableA("BATKIT_TITLE_MATCH", "contains");
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = "\"" + joinPath(buildDir(), "console_host.exe") + "\" \"" + script + "\" \"" + log + "\"";
    // The result is kept and checked only after the variable has been removed again; an assertion
    // here could leave the mode set for later tests.
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                                        dir.c_str(), &si, &pi);
    SetEnvironmentVariableA("BATKIT_TITLE_MATCH", nullptr);
    ASSERT_TRUE(started);
    const batkit::win32::KernelHandle process(pi.hProcess), thread(pi.hThread);
    EXPECT_EQ(WaitForSingleObject(process.get(), 60000), static_cast<DWORD>(WAIT_OBJECT_0));
    const std::vector<std::string> lines = readLines(log);
    // The handle, a state at the start and after each of the four script lines, and "done".
    ASSERT_EQ(lines.size(), 7u) << readFile(log);
    if (lines[0] == "console 0") GTEST_SKIP() << "no console window on this platform";
    std::vector<unsigned> visible;
    // Reads just the first number of each state, its visibility. The order is: start, title set,
    // run inside, detached hide, detached show, so only the fourth value may be 0.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        unsigned v = 0;
        std::sscanf(lines[i].c_str(), "state %x", &v);
        visible.push_back(v);
    }
    // After the title: the run inside passes its console over; one without
    // a console finds it, hides it and shows it again.
    EXPECT_EQ(visible, (std::vector<unsigned>{1, 1, 1, 0, 1}));
}
