// Clipboard, screenshot, speech and sound through batkit.exe, with the
// results read back through the Win32 API by this program.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "e2e/harness.h"
#include "win32/clipboard.h"
#include "win32/handle.h"
#include "win32/registry_key.h"
#include "win32/window.h"

using namespace e2e;

namespace {

// Puts one block of the given format on the clipboard (or none: empty).
bool putOnClipboard(UINT format, const void* data, size_t size) {
    const batkit::win32::ClipboardScope clipboard;
    if (!clipboard) return false;
    EmptyClipboard();
    if (!data) return true;
    // The clipboard owns the block once SetClipboardData takes it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    return SetClipboardData(format, block) != nullptr;
}

// The clipboard's CF_TEXT as this program sees it; nullopt-like flag when
// there is none.
bool readClipboardText(std::string& text) {
    const batkit::win32::ClipboardScope clipboard;
    if (!clipboard) return false;
    HANDLE data = GetClipboardData(CF_TEXT);
    if (!data) return false;
    text = static_cast<const char*>(GlobalLock(data));
    GlobalUnlock(data);
    return true;
}

uint32_t le32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

}  // namespace

TEST(Clipboard, TextBetweenRunsAndPrograms) {
    ASSERT_EQ(run({"/setclipboardtext", "hello clipboard"}).out, "");
    std::string text;
    ASSERT_TRUE(readClipboardText(text));
    EXPECT_EQ(text, "hello clipboard");
    EXPECT_EQ(run({"/getclipboardtext"}).out, "hello clipboard");

    // Put there by another program, in CF_TEXT and in UTF-16 only (the
    // platform converts it to the ANSI code page).
    const char ansi[] = "from the test \xE9";
    ASSERT_TRUE(putOnClipboard(CF_TEXT, ansi, sizeof ansi));
    EXPECT_EQ(run({"/getclipboardtext"}).out, ansi);
    const wchar_t wide[] = L"wide \u00e9 text";
    ASSERT_TRUE(putOnClipboard(CF_UNICODETEXT, wide, sizeof wide));
    EXPECT_EQ(run({"/getclipboardtext"}).out, "wide \xE9 text");

    // An empty text is a text, not an empty clipboard.
    ASSERT_EQ(run({"/setclipboardtext", ""}).out, "");
    text = "unchanged";
    ASSERT_TRUE(readClipboardText(text));
    EXPECT_EQ(text, "");
    RunResult empty = run({"/getclipboardtext"});
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "");
}

TEST(Clipboard, NoTextOrHeldByAnotherProgram) {
    {
        const batkit::win32::ClipboardScope clipboard;
        ASSERT_TRUE(clipboard);
        EmptyClipboard();
        // The clipboard owns the bitmap once SetClipboardData takes it.
        ASSERT_TRUE(SetClipboardData(CF_BITMAP, CreateBitmap(1, 1, 1, 32, nullptr)));
    }
    EXPECT_EQ(run({"/getclipboardtext"}).out, "");
    ASSERT_TRUE(putOnClipboard(0, nullptr, 0));
    EXPECT_EQ(run({"/getclipboardtext"}).out, "");

    ASSERT_TRUE(putOnClipboard(CF_TEXT, "kept", 5));
    // Held open by a window of this program while batkit runs.
    batkit::win32::Window owner(
        CreateWindowExA(0, "STATIC", "clipboard holder", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr, nullptr, nullptr));
    ASSERT_TRUE(owner);
    std::vector<RunResult> held;
    {
        const batkit::win32::ClipboardScope clipboard(owner.get());
        ASSERT_TRUE(clipboard);
        held = runMany({"/getclipboardtext", "/setclipboardtext replaced"});
    }
    owner.reset();
    for (const RunResult& r : held) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.exitCode, 0u);
    }
    std::string text;
    ASSERT_TRUE(readClipboardText(text));
    EXPECT_EQ(text, "kept");
}

namespace {

void checkHeaders(const std::string& bmp, int width, int height) {
    const uint32_t row = (width * 3 + 3) / 4 * 4;
    ASSERT_EQ(bmp.size(), 54u + static_cast<size_t>(row) * height);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    EXPECT_EQ(le32(bmp, 6), 0u);
    EXPECT_EQ(le32(bmp, 10), 54u);
    EXPECT_EQ(le32(bmp, 14), 40u);
    EXPECT_EQ(le32(bmp, 18), static_cast<uint32_t>(width));
    EXPECT_EQ(le32(bmp, 22), static_cast<uint32_t>(height));
    EXPECT_EQ(le32(bmp, 26), 1u | 24u << 16);  // planes, bits per pixel
    EXPECT_EQ(le32(bmp, 30), 0u);
    EXPECT_EQ(le32(bmp, 34), row * height);
    EXPECT_EQ(bmp.substr(38, 16), std::string(16, '\0'));
}

int countFiles(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    const batkit::win32::FindHandle find(FindFirstFileA(joinPath(dir, "*").c_str(), &fd));
    int files = 0;
    if (find) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
        } while (FindNextFileA(find.get(), &fd));
    }
    return files;
}

std::string explorerPath() {
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    return joinPath(windows, "explorer.exe");
}

}  // namespace

TEST(Screenshot, PrimaryScreenFile) {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    ASSERT_GT(width, 0);
    const std::string dir = makeTempSubdir("shot");
    const std::string png = joinPath(dir, "screen.png");
    ASSERT_TRUE(writeFile(png, std::string(20'000'000, 'x')));  // replaced, not overwritten in place
    RunOptions o;
    o.workDir = dir;
    const std::vector<RunResult> runs =
        runMany({quoteArgs({"/screenshot", png}), quoteArgs({"/screenshot", ""}),
                 quoteArgs({"/screenshot", joinPath(dir, "no such folder\\x.bmp")})},
                o);
    for (const RunResult& r : runs) {
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
    }
    checkHeaders(readFile(png), width, height);
    EXPECT_EQ(countFiles(dir), 1);  // nothing for the empty name or the impossible path
}

// Wine's screen DC shows other programs' windows only inside one of its
// virtual desktops, so the window of a known colour and the capture both
// run in one (of a size unlike the real screen's, which the file follows).
TEST(Screenshot, PixelsBottomUpInBlueGreenRedOrder) {
    const int width = 640, height = 480;
    const std::string desktop = "/desktop=batkitshot,640x480";
    const int x = 40, y = 30, w = 120, h = 60;
    const std::string event = "batkit-shot-window-done";
    const batkit::win32::KernelHandle done(CreateEventA(nullptr, TRUE, FALSE, event.c_str()));
    const StartedProcess window = startProcess("\"" + explorerPath() + "\" " + desktop + " \"" +
                                              joinPath(buildDir(), "color_window.exe") + "\" " + std::to_string(x) +
                                              " " + std::to_string(y) + " " + std::to_string(w) + " " +
                                              std::to_string(h) + " 1A2B3C batkit-shot-target " + event);
    const std::string dir = makeTempSubdir("shotpixels");
    const std::string file = joinPath(dir, "screen.bmp");
    RunOptions o;
    o.exe = explorerPath();
    o.workDir = dir;
    const uint32_t row = (width * 3 + 3) / 4 * 4;
    auto pixel = [&](const std::string& bmp, int px, int py) {
        const size_t at = 54 + static_cast<size_t>(height - 1 - py) * row + px * 3;
        return at + 3 <= bmp.size() ? bmp.substr(at, 3) : std::string();
    };
    std::string bmp;
    // The window takes a moment to appear; capture until it is there.
    for (int attempt = 0; attempt < 20; ++attempt) {
        runRaw(desktop + " " + quoteArgs({batkitPath(), "/screenshot", file}), o);
        bmp = readFile(file);
        if (pixel(bmp, x + w / 2, y + h / 2) == "\x3C\x2B\x1A") break;
        Sleep(250);
    }
    SetEvent(done.get());
    WaitForSingleObject(window.process.get(), 10000);

    checkHeaders(bmp, width, height);
    EXPECT_EQ(pixel(bmp, x + w / 2, y + h / 2), "\x3C\x2B\x1A");
    EXPECT_EQ(pixel(bmp, x, y), "\x3C\x2B\x1A");
    EXPECT_EQ(pixel(bmp, x + w - 1, y + h - 1), "\x3C\x2B\x1A");
    EXPECT_NE(pixel(bmp, x - 1, y), "\x3C\x2B\x1A");
    EXPECT_NE(pixel(bmp, x, y + h), "\x3C\x2B\x1A");
    EXPECT_NE(pixel(bmp, x + w / 2, height - 1 - (y + h / 2)), "\x3C\x2B\x1A");  // not stored top-down
}

namespace {

const char kSpVoiceKey[] = "Software\\Classes\\CLSID\\{96749377-3391-11D2-9EE3-00C04F797396}\\InprocServer32";
const char kTokensKey[] = "SOFTWARE\\Microsoft\\Speech\\Voices\\Tokens";

// Voice tokens and the stand-in voice object for one test, removed again.
class FakeSpeech {
public:
    FakeSpeech() {
        // The voice object's in-process server is pointed at the stand-in
        // for the test's duration; its registration is put back after.
        saved_ = getValue(HKEY_LOCAL_MACHINE, kSpVoiceKey, "", hadServer_);
        const std::string dll = joinPath(buildDir(), "fake_voice.dll");
        ok_ = fileExists(dll) && setValue(HKEY_LOCAL_MACHINE, kSpVoiceKey, "", dll);
        // Named to sort first; the first name holds a comma, where the
        // voice name is cut.
        ok_ = ok_ && setToken("!Batkit Test Voice 1", "Batkit First, Voice") &&
              setToken("!Batkit Test Voice 2", "Batkit Second");
    }
    ~FakeSpeech() {
        if (hadServer_) setValue(HKEY_LOCAL_MACHINE, kSpVoiceKey, "", saved_);
        else RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSpVoiceKey);
        batkit::win32::RegistryKey tokens;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTokensKey, 0, KEY_ALL_ACCESS, tokens.put()) == ERROR_SUCCESS) {
            RegDeleteTreeA(tokens.get(), "!Batkit Test Voice 1");
            RegDeleteTreeA(tokens.get(), "!Batkit Test Voice 2");
            RegDeleteTreeA(tokens.get(), "!!Batkit Token Without Attributes");
        }
        SetEnvironmentVariableA("BATKIT_FAKE_VOICE_LOG", nullptr);
    }
    bool ok() const { return ok_; }

    // The first voice as this program reads the registry: the Name of the
    // first token enumerated, cut at a comma.
    static std::string firstVoice() {
        batkit::win32::RegistryKey tokens;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kTokensKey, 0, KEY_READ, tokens.put()) != ERROR_SUCCESS) return {};
        char sub[256];
        DWORD size = sizeof sub;
        std::string name;
        if (RegEnumKeyExA(tokens.get(), 0, sub, &size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
            char value[256] = "";
            DWORD valueSize = sizeof value;
            RegGetValueA(tokens.get(), (std::string(sub) + "\\Attributes").c_str(), "Name", RRF_RT_REG_SZ, nullptr,
                         value, &valueSize);
            name = value;
        }
        return name.substr(0, name.find(','));
    }

private:
    static std::string getValue(HKEY root, const char* key, const char* name, bool& found) {
        char value[MAX_PATH * 2] = "";
        DWORD size = sizeof value;
        found = RegGetValueA(root, key, name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value,
                             &size) == ERROR_SUCCESS;
        return value;
    }
    static bool setValue(HKEY root, const std::string& key, const char* name, const std::string& value) {
        batkit::win32::RegistryKey k;
        if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr) !=
            ERROR_SUCCESS)
            return false;
        return RegSetValueExA(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    }
    static bool setToken(const std::string& token, const std::string& name) {
        return setValue(HKEY_LOCAL_MACHINE, std::string(kTokensKey) + "\\" + token + "\\Attributes", "Name", name);
    }
    bool ok_ = false;
    bool hadServer_ = false;
    std::string saved_;
};

}  // namespace

TEST(Speech, RequestNamesTheFirstVoiceToken) {
    FakeSpeech speech;
    ASSERT_TRUE(speech.ok()) << "fake_voice.dll must be built next to batkit.exe";
    const std::string voice = FakeSpeech::firstVoice();
    EXPECT_EQ(voice, "Batkit First");
    const std::string prefix = "<voice required=\"Name=" + voice + "\"/><pitch absmiddle=\"0\"/>";

    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"/speak", "hello there", "5"}, "volume=100 rate=5 flags=0 stream=no text=" + prefix + "hello there"},
        {{"/speak", "slow", "-3"}, "volume=100 rate=-3 flags=0 stream=no text=" + prefix + "slow"},
        {{"/speak", "x", ""}, "volume=100 rate=0 flags=0 stream=no text=" + prefix + "x"},
        {{"/speak", "x", "fast"}, "volume=100 rate=0 flags=0 stream=no text=" + prefix + "x"},
        {{"/speak", "x", "25"}, "volume=100 rate=25 flags=0 stream=no text=" + prefix + "x"},
        {{"/speak"}, "volume=100 rate=0 flags=0 stream=no text=" + prefix},
    };
    const std::string dir = makeTempSubdir("speech");
    for (size_t i = 0; i < cases.size(); ++i) {
        const std::string log = joinPath(dir, "voice" + std::to_string(i) + ".log");
        SetEnvironmentVariableA("BATKIT_FAKE_VOICE_LOG", log.c_str());
        const RunResult r = run(cases[i].args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(log), cases[i].line + "\n") << cases[i].args[0] << " " << i;
    }

    // A first token without a readable name: no voice element, so the
    // engine's default voice speaks.
    {
        batkit::win32::RegistryKey bare;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE,
                                  (std::string(kTokensKey) + "\\!!Batkit Token Without Attributes").c_str(), 0, nullptr,
                                  0, KEY_ALL_ACCESS, nullptr, bare.put(), nullptr),
                  ERROR_SUCCESS);
    }
    ASSERT_EQ(FakeSpeech::firstVoice(), "");
    const std::string log = joinPath(dir, "bare.log");
    SetEnvironmentVariableA("BATKIT_FAKE_VOICE_LOG", log.c_str());
    EXPECT_EQ(run({"/speak", "plain words", "1"}).out, "");
    EXPECT_EQ(readFile(log), "volume=100 rate=1 flags=0 stream=no text=plain words\n");
}

TEST(Speech, ReturnsWithTheSystemSpeechObject) {
    // Whatever Wine's own voice object does, the run ends and prints nothing.
    RunOptions o;
    o.timeoutMs = 60000;
    const RunResult r = run({"/speak", "hello", "0"}, o);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.out, "");
}

namespace {

// A PCM wave file of silence.
std::string silence(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t frames) {
    const uint32_t data = frames * channels * bits / 8;
    std::string f = "RIFF";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) f += static_cast<char>(v >> (8 * i));
    };
    auto put16 = [&](uint16_t v) { f += static_cast<char>(v), f += static_cast<char>(v >> 8); };
    put32(36 + data);
    f += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * channels * bits / 8);
    put16(static_cast<uint16_t>(channels * bits / 8));
    put16(bits);
    f += "data";
    put32(data);
    f += std::string(data, bits == 8 ? '\x80' : '\0');
    return f;
}

}  // namespace

TEST(Sound, PlayWaitsForTheSoundOrReturnsAtOnce) {
    const std::string dir = makeTempSubdir("sound");
    const std::string one = joinPath(dir, "one.wav"), two = joinPath(dir, "two.wav");
    ASSERT_TRUE(writeFile(one, silence(44100, 2, 16, 44100)));
    ASSERT_TRUE(writeFile(two, silence(22050, 1, 8, 44100)));
    const std::string mp3 = joinPath(dir, "tune.mp3");
    ASSERT_TRUE(writeFile(mp3, "ID3\x04" + std::string(2000, '\0')));
    const std::string listFirst = joinPath(dir, "list.wav");
    std::string listed = silence(8000, 1, 8, 8000);
    listed.replace(12, 4, "LIST");
    ASSERT_TRUE(writeFile(listFirst, listed));

    const bool device = soundDeviceAvailable();
    char expect[8] = "";
    GetEnvironmentVariableA("BATKIT_EXPECT_SOUND", expect, sizeof expect);
    if (std::string(expect) == "1") ASSERT_TRUE(device) << "the sound server is running but Wine has no device";

    auto elapsed = [&](const std::string& file) {
        const RunResult r = run({"/play", file});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_FALSE(r.timedOut);
        return static_cast<int>(r.elapsedMs);
    };
    // Refused files end at once; they set the baseline of one run.
    std::vector<int> refused = {elapsed(joinPath(dir, "missing.wav")), elapsed(mp3), elapsed(listFirst)};
    std::sort(refused.begin(), refused.end());
    const int baseline = refused[1];
    const int oneSecond = elapsed(one);
    const int twoSeconds = elapsed(two);
    std::printf("play: refused %d ms, 1 s file %d ms, 2 s file %d ms, device %s\n", baseline, oneSecond, twoSeconds,
                device ? "yes" : "no");
    if (device) {
        // The wait ends when the cursor reaches the end, or about one second
        // after it stops short of it.
        EXPECT_GE(oneSecond - baseline, 900);
        EXPECT_LE(oneSecond - baseline, 3500);
        EXPECT_GE(twoSeconds - oneSecond, 700);
        EXPECT_LE(twoSeconds - oneSecond, 2500);
    } else {
        // Far less than the sounds' lengths: nothing waited.
        EXPECT_LT(oneSecond - baseline, 900);
        EXPECT_LT(twoSeconds - baseline, 900);
    }
}

// Text the code page cannot hold: written as passed, and read back as "?"
// where the code page lacks a character, never as a look-alike.
TEST(Clipboard, TextInEveryLanguage) {
    const std::wstring cyrillic = L"\x0416\x0443\x043A \x00E9";
    expectQuiet(runWide(L"/setclipboardtext \"" + cyrillic + L"\""));
    std::wstring held;
    {
        const batkit::win32::ClipboardScope clipboard;
        ASSERT_TRUE(clipboard);
        HANDLE data = GetClipboardData(CF_UNICODETEXT);
        if (data) held = static_cast<const wchar_t*>(GlobalLock(data));
        if (data) GlobalUnlock(data);
    }
    EXPECT_TRUE(held == cyrillic);
    if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of code page 1252";
    const wchar_t greek[] = L"\x03B1\x03B2\x03B3 \x00FC";
    ASSERT_TRUE(putOnClipboard(CF_UNICODETEXT, greek, sizeof greek));
    const RunResult r = run({"/getclipboardtext"});
    expectQuiet(r);
    EXPECT_EQ(r.out, "??? \xFC");
}
