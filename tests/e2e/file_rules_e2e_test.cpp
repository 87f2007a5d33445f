// The file rules, checked for every command that the command list says
// takes a file or folder, through batkit.exe: a missing input, a folder or
// a device where a file is read, a file another program holds, a read-only
// output, a folder or a missing folder where a file is written, and paths
// longer than MAX_PATH. The letters of each command's list entry choose
// the rules it is held to (common/file_rules.h); each rule runs in the
// default mode and with BATKIT_ERRORS=2, where a failure must end with the
// exit code of its kind and one line naming the command and the file, and
// the working run also runs under names the ANSI code page lacks. A command
// added to the list is checked against all of it once it has a fixture
// here, and one without a fixture fails.
#include "e2e/loopback.h"  // first: winsock2.h before windows.h

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "common/command_list.h"
#include "common/file_rules.h"
#include "common/random_bytes.h"
#include "e2e/harness.h"
#include "win32/socket.h"

using namespace e2e;
using namespace testdata;

namespace {

// The exit code of a run that breaks the rule, with BATKIT_ERRORS set.
DWORD codeOf(unsigned rule) {
    switch (rule) {
    case kMissingInput:
    case kMissingFolder: return 2;  // not found
    case kLongPaths: return 0;      // works
    }
    return 3;  // cannot read or write
}

// Stems of names the ANSI code page lacks, in UTF-8: Cyrillic, CJK and an
// emoji (a surrogate pair in UTF-16).
const char* const kNameStems[] = {"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB", "\xE4\xB8\xAD\xE6\x96\x87",
                                  "emoji_\xF0\x9F\x98\x80"};

// An HTTP server on loopback that answers every request with one body,
// for as long as it lives.
class BodyServer {
public:
    explicit BodyServer(std::string body) : body_(std::move(body)) {
        listener_.reset(listenOnLoopback(64, port_));
        thread_ = std::thread([this] { serve(); });
    }
    ~BodyServer() {
        stop_ = true;
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/file"; }

private:
    void serve() {
        const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) + "\r\n\r\n" + body_;
        while (!stop_) {
            if (!socketReadable(listener_.get(), 50)) continue;
            const batkit::win32::Socket c(accept(listener_.get(), nullptr, nullptr));
            if (!c) continue;
            std::string request;
            char buf[4096];
            for (int i = 0; i < 100 && request.find("\r\n\r\n") == std::string::npos; ++i) {
                if (!socketReadable(c.get(), 50)) continue;
                const int n = recv(c.get(), buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, n);
            }
            sendBytes(c.get(), reply.data(), reply.size());
            shutdown(c.get(), SD_SEND);
        }
    }
    std::string body_;
    batkit::win32::Socket listener_;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

// A named pipe whose server waits for a client from the start: a command
// given its name must not connect (it would take the connection a real
// server waits for).
class WaitingPipe {
public:
    explicit WaitingPipe(const std::string& name) : name_(name), event_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
        pipe_.reset(CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 4096,
                                     4096, 0, nullptr));
        wait_.hEvent = event_.get();
        if (pipe_ && !ConnectNamedPipe(pipe_.get(), &wait_)) {
            const DWORD e = GetLastError();
            waiting_ = e == ERROR_IO_PENDING;
            clientCame_ = e == ERROR_PIPE_CONNECTED || e == ERROR_NO_DATA;
        }
    }
    ~WaitingPipe() {
        if (waiting_ && !clientConnected()) CancelIo(pipe_.get());
    }
    WaitingPipe(const WaitingPipe&) = delete;
    WaitingPipe& operator=(const WaitingPipe&) = delete;
    bool waiting() const { return waiting_; }
    bool clientConnected() const { return clientCame_ || WaitForSingleObject(event_.get(), 0) == WAIT_OBJECT_0; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    batkit::win32::FileHandle pipe_;
    batkit::win32::KernelHandle event_;
    OVERLAPPED wait_{};
    bool waiting_ = false, clientCame_ = false;
};

std::string silentWave() {
    std::string f = "RIFF";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) f += static_cast<char>(v >> (8 * i));
    };
    auto put16 = [&](uint16_t v) { f += static_cast<char>(v), f += static_cast<char>(v >> 8); };
    const uint32_t data = 800;
    put32(36 + data);
    f += "WAVEfmt ";
    put32(16), put16(1), put16(1), put32(8000), put32(8000), put16(1), put16(8);
    f += "data";
    put32(data);
    return f + std::string(data, '\x80');
}

// How the tests run one file command: the bytes of a file its read
// argument names in a working run, the whole argument list given the paths
// of its file arguments, what a failing run prints, whether two working
// runs write the same bytes, and the rules it is not held to today, each
// with the reason.
struct Fixture {
    std::function<std::string()> input;
    std::function<std::vector<std::string>(const std::vector<std::string>& files)> args;
    std::string failure;
    bool stable = true;  // false: outputs (and what is printed) differ between runs; their shapes are compared
    unsigned exempt = 0;
    std::string suffix;   // the input file's extension, where the command looks at it
    bool silent = false;  // a working run neither prints nor writes anything
    bool namesInOutput = false;  // the output holds the input's name (an archive's entry)
    DWORD workingCode = 0;       // a working run's exit code with BATKIT_ERRORS set, where this machine
                                 // lacks what the work needs
};

// Inputs made by batkit itself, once per test program run.
std::string madeBy(const std::string& command, const std::string& data, const std::vector<std::string>& more = {}) {
    const std::string dir = makeTempSubdir("made");
    const std::string in = makeFile(dir, "in", data), out = joinPath(dir, "out");
    std::vector<std::string> args = {command, in, out};
    args.insert(args.end(), more.begin(), more.end());
    run(args);
    return readFile(out);
}

// A log's text of more than 2 MiB, so /crc32 reads it with several
// handles at once; text, so that it packs.
const std::string& plainData() {
    static const std::string data = [] {
        std::string log;
        while (log.size() < (3u << 20) + 5)
            log += "12:00:0" + std::to_string(log.size() % 10) + " entry " + std::to_string(log.size() * 7919 % 100003) +
                   "\r\n";
        return log;
    }();
    return data;
}

std::map<std::string, Fixture> fixtures(const std::string& url) {
    const auto same = [](const std::string& data) { return [data] { return data; }; };
    const auto inOut = [](std::vector<std::string> more = {}) {
        return [more](const std::vector<std::string>& f) {
            std::vector<std::string> a = {f[0], f[1]};
            a.insert(a.end(), more.begin(), more.end());
            return a;
        };
    };
    const auto one = [](const std::vector<std::string>& f) { return std::vector<std::string>{f[0]}; };
    const std::string program = readFile(joinPath(buildDir(), "color_window.exe"));
    std::map<std::string, Fixture> f;
    for (const char* digest : {"/md5", "/sha1", "/sha256", "/crc32"}) f[digest] = {same(plainData()), one, ""};
    f["/base64encode"] = {same(plainData()), inOut(), ""};
    f["/base64decode"] = {[] { return madeBy("/base64encode", plainData()); }, inOut(), ""};
    f["/aesencode"] = {same(plainData()), inOut({"pw"}), ""};
    f["/aesdecode"] = {[] { return madeBy("/aesencode", plainData(), {"pw"}); }, inOut({"pw"}), ""};
    f["/rc4"] = {same(plainData()), inOut({"key"}), ""};
    f["/lzma"] = {same(plainData()), inOut(), ""};
    f["/unlzma"] = {[] { return madeBy("/lzma", plainData()); }, inOut(), ""};
    // The archive holds the source's time, which differs between sources,
    // and its name.
    f["/zip"] = {same(plainData()), inOut(), "", false, 0, "", false, true};
    f["/unzip"] = {[] { return madeBy("/zip", plainData()); }, inOut(), ""};
    f["/download"] = {nullptr, [url](const std::vector<std::string>& a) { return std::vector<std::string>{url, a[1]}; },
                      "0"};
    f["/readpreferencevalue"] = {same("color = blue\r\n"), [](const std::vector<std::string>& a) {
                                     return std::vector<std::string>{a[0], "color"};
                                 },
                                 ""};
    f["/writepreferencevalue"] = {same("color = blue\r\n"), [](const std::vector<std::string>& a) {
                                      return std::vector<std::string>{a[0], "size", "9"};
                                  },
                                  ""};
    f["/screenshot"] = {nullptr, one, "", false};
    // A machine without a sound device reads the file and then cannot play it.
    f["/play"] = {[] { return silentWave(); }, one, "", true, 0, "", true, false, soundDeviceAvailable() ? 0u : 3u};
    // The temporary file's name is new every time.
    f["/tempfile"] = {nullptr, one, "", false,
                      // GetTempFileNameA takes at most MAX_PATH characters.
                      kLongPaths};
    // A program opens as itself.
    f["/findexecutable"] = {same(program), one, "", true,
                            // FindExecutableA takes at most MAX_PATH characters.
                            kLongPaths, ".exe"};
    // The link holds the target's times, and running the target changes
    // its last access.
    f["/makeshortcut"] = {nullptr,
                          [](const std::vector<std::string>& a) {
                              return std::vector<std::string>{batkitPath(), a[1], "-x", "rules", tempDir()};
                          },
                          "", false,
                          // The shell's link object saves through a path of at most
                          // MAX_PATH characters, and does not look at the read-only
                          // attribute (Windows refuses the write; Wine run as root
                          // does not).
                          kLongPaths | kReadOnlyOutput};
    f["/makeadmin"] = {same(program), inOut({"0"}), "0"};
    // Dialogs only start in the folder they are given.
    for (const char* dialog : {"/browseforfile", "/savefiledialog", "/browseforfolder"}) f[dialog] = {};
    return f;
}

// The fixture of a command, or of the command a second name stands for.
const Fixture* fixtureOf(const std::map<std::string, Fixture>& all, const ListedCommand& c) {
    const auto found = all.find(std::string(commandOf(c)));
    return found == all.end() ? nullptr : &found->second;
}

// The rules a command is held to: those of its letters, less its exemptions.
unsigned rulesOf(std::string_view files, const Fixture& fixture) {
    unsigned rules = 0;
    for (char c : files) rules |= kRulesOfLetter.at(c);
    return rules & ~fixture.exempt;
}

// Paths are UTF-8 here, so that names the ANSI code page lacks pass
// through; the test folders themselves have ASCII paths.
std::wstring fromUtf8(const std::string& text) { return widen(text, CP_UTF8); }

std::wstring extended(const std::string& path) { return fromUtf8("\\\\?\\" + path); }

std::string readLong(const std::string& path) { return readFileW(extended(path)); }

// The path as a result shows it: in the ANSI code page, "?" for what it
// lacks (never a look-alike); lost says whether anything was.
std::string shownAsResult(const std::string& path, bool& lost) {
    const std::wstring wide = fromUtf8(path);
    BOOL used = FALSE;
    std::string ansi(wide.size() * 2 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), ansi.data(),
                                      int(ansi.size()), "?", &used);
    ansi.resize(n > 0 ? size_t(n) : 0);
    lost = used != FALSE;
    return ansi;
}

// Whatever the output of a run is: a file's bytes, or a folder's names and
// bytes one level down.
std::string outputOf(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(extended(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "(none)";
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return readLong(path);
    std::string all = "(folder)";
    WIN32_FIND_DATAW found;
    const batkit::win32::FindHandle h(FindFirstFileW(extended(path + "\\*").c_str(), &found));
    if (!h) return all;
    do {
        const std::wstring wide = found.cFileName;
        const std::string name(wide.begin(), wide.end());  // the names inside are ASCII
        if (name != "." && name != "..") all += "|" + name + "=" + readLong(path + "\\" + name);
    } while (FindNextFileW(h.get(), &found));
    return all;
}

// What two runs of a command whose outputs differ between runs must still
// share: a file's size, or a folder's number of files and their sizes (the
// names inside may differ: a temporary file's name is new every time, and
// its length varies).
std::string shapeOf(const std::string& output) {
    if (output.rfind("(folder)", 0) != 0) return std::to_string(output.size());
    std::multiset<size_t> sizes;
    for (size_t at = output.find('|'); at != std::string::npos;) {
        const size_t next = output.find('|', at + 1);
        const std::string entry = output.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        sizes.insert(entry.size() - entry.find('=') - 1);
        at = next;
    }
    std::string shape = "(folder)";
    for (size_t size : sizes) shape += " " + std::to_string(size);
    return shape;
}

// The paths of one run's file arguments below dir, each named stem and its
// number: inputs made with the fixture's bytes, outputs not there yet,
// target folders made.
struct Layout {
    std::vector<std::string> files = std::vector<std::string>(5);
    std::vector<std::string> args;
    std::vector<std::string> outputs;  // 'w' and 'm' paths, 'd' folders
};

Layout layout(const std::string& dir, std::string_view files, const Fixture& fixture, const std::string& stem = "arg") {
    Layout l;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string path = dir + "\\" + stem + std::to_string(i + 1);
        if (files[i] == 'r' || files[i] == 't') path += fixture.suffix;
        switch (files[i]) {
        case 'r': case 'm': case 's': case 't':
            l.files[i] = path;
            if (fixture.input) writeFileW(extended(path), fixture.input());
            if (files[i] == 'm') l.outputs.push_back(path);
            break;
        case 'w': l.files[i] = path; l.outputs.push_back(path); break;
        case 'd':
            l.files[i] = path;
            CreateDirectoryW(extended(path).c_str(), nullptr);
            l.outputs.push_back(path);
            break;
        case 'p': l.files[i] = path; break;
        }
    }
    l.args = fixture.args(l.files);
    return l;
}

std::wstring commandLineOf(std::string_view name, const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.insert(all.begin(), std::string(name));
    return fromUtf8(quoteArgs(all));
}

// The last part of a path: what a reason about it shows whatever else it
// does with the path.
std::string lastPart(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

struct Case {
    std::string what;
    std::string command;
    std::vector<std::string> args;
    std::function<void(const RunResult&)> check;  // what the run prints and leaves, in every mode
    DWORD code = 0;     // the exit code with BATKIT_ERRORS set; 0 for a run that works
    std::string names;  // what the reason line of a failing run names
};

// Runs every case at once in one mode (unset or "2") and checks it: the
// default mode exits 0 with nothing on standard error; mode 2 ends with the
// case's code and, when that is not 0, one line that names the command and
// what the case says. Standard output and the files are checked alike.
void runCases(const std::vector<Case>& cases, const char* mode) {
    std::vector<std::wstring> lines;
    for (const Case& k : cases) lines.push_back(commandLineOf(k.command, k.args));
    RunOptions o;
    o.timeoutMs = 60000;
    o.environment = {{"BATKIT_ERRORS", mode ? std::optional<std::string>(mode) : std::nullopt}};
    const std::vector<RunResult> results = runManyWide(lines, o);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        const RunResult& r = results[i];
        SCOPED_TRACE(k.command + ", " + k.what + (mode ? ", BATKIT_ERRORS=" + std::string(mode) : ""));
        EXPECT_FALSE(r.timedOut);
        // A device fails at once: no read that waits, no connection that hangs.
        if (k.what.rfind("device", 0) == 0) EXPECT_LT(r.elapsedMs, 20000u);
        if (!mode || k.code == 0) {
            expectQuiet(r, k.command);
        } else {
            EXPECT_EQ(r.exitCode, k.code) << r.err;
            EXPECT_EQ(r.err.rfind("batkit " + k.command + ": ", 0), 0u) << r.err;
            EXPECT_EQ(r.err.find("\r\n"), r.err.size() - 2) << "one line: " << r.err;
            EXPECT_NE(r.err.find(k.names), std::string::npos) << "names " << k.names << ": " << r.err;
        }
        k.check(r);
    }
}

}  // namespace

// Every command whose list entry names a file has a fixture here (a second
// name uses its command's), and every fixture belongs to such a command.
TEST(FileRules, EveryFileCommandHasAFixture) {
    const std::map<std::string, Fixture> all = fixtures("http://127.0.0.1:9/");
    std::set<std::string> listed;
    for (const auto& c : kCommandList) {
        for (char letter : c.files) EXPECT_TRUE(kRulesOfLetter.count(letter)) << c.name << ": letter " << letter;
        if (c.files.empty()) continue;
        EXPECT_NE(c.files.back(), '-') << c.name << ": the letters end at the last file argument";
        EXPECT_LE(c.files.size(), 5u) << c.name;
        listed.insert(std::string(commandOf(c)));
        EXPECT_TRUE(fixtureOf(all, c)) << c.name << " names files but has no fixture";
    }
    for (const auto& [name, fixture] : all) EXPECT_TRUE(listed.count(name)) << name << " is not a file command";
}

TEST(FileRules, EveryFileCommandKeepsEveryRuleItsArgumentsCallFor) {
    const SocketLayer sockets;
    const BodyServer server("the body of the download\r\n");
    const std::map<std::string, Fixture> all = fixtures(server.url());
    std::vector<std::unique_ptr<WaitingPipe>> pipes;

    // A folder deeper than MAX_PATH for the long-path runs.
    std::string deep = makeTempSubdir("rules_long");
    for (int i = 0; i < 5; ++i) deep += "\\" + std::string(60, char('k' + i));
    {
        std::string at = deep.substr(0, deep.find("\\kkk"));
        for (size_t next = deep.find('\\', at.size() + 1);; next = deep.find('\\', next + 1)) {
            at = deep.substr(0, next);
            CreateDirectoryW(extended(at).c_str(), nullptr);
            if (next == std::string::npos) break;
        }
    }
    ASSERT_GT(deep.size(), size_t(MAX_PATH));

    // The commands with a fixture that runs, in list order.
    std::vector<std::pair<const ListedCommand*, const Fixture*>> checked;
    for (const auto& c : kCommandList) {
        const Fixture* fixture = fixtureOf(all, c);
        if (!c.files.empty() && fixture && fixture->args) checked.emplace_back(&c, fixture);
    }

    std::vector<std::unique_ptr<HeldFile>> held;
    std::map<std::string, std::string> referenceOut;      // command: what a working run printed
    std::map<std::string, Layout> references;             // command: the working run's paths
    std::map<std::string, std::vector<std::string>> referenceFiles;  // command: its outputs' bytes
    std::map<std::string, std::set<std::string>> checkedRules;

    // First the working runs, which the long-path, held-input and other
    // names' runs are compared with.
    {
        std::vector<std::wstring> lines;
        for (const auto& [c, fixture] : checked) {
            const Layout& l = references[std::string(c->name)] = layout(makeTempSubdir("rules_ref"), c->files, *fixture);
            lines.push_back(commandLineOf(c->name, l.args));
        }
        RunOptions o;
        o.timeoutMs = 60000;
        const std::vector<RunResult> results = runManyWide(lines, o);
        for (size_t i = 0; i < checked.size(); ++i) {
            const std::string name(checked[i].first->name);
            const Layout& l = references[name];
            expectQuiet(results[i], name);
            referenceOut[name] = results[i].out;
            for (const std::string& out : l.outputs) referenceFiles[name].push_back(outputOf(out));
            // A working run prints its result or writes its outputs.
            if (l.outputs.empty() && !checked[i].second->silent)
                EXPECT_NE(results[i].out, "") << name << ": the working run failed";
            for (const std::string& bytes : referenceFiles[name])
                EXPECT_NE(bytes, "(none)") << name << " printed [" << results[i].out << "]";
        }
    }

    const auto sameOutputs = [&](const std::string& name, const Fixture& fixture, const Layout& l, bool sameNames) {
        for (size_t i = 0; i < l.outputs.size(); ++i) {
            const std::string got = outputOf(l.outputs[i]), want = referenceFiles[name][i];
            if (!sameNames && fixture.namesInOutput) EXPECT_NE(got, "(none)") << name << ": " << l.outputs[i];
            else if (fixture.stable) EXPECT_TRUE(got == want) << name << ": " << l.outputs[i] << " differs";
            else EXPECT_EQ(shapeOf(got), shapeOf(want)) << name << ": " << l.outputs[i];
        }
    };
    const auto sameAsReference = [&](const std::string& name, const Fixture& fixture, const Layout& l) {
        return [&, name, fixture = &fixture, l](const RunResult& r) {
            if (fixture->stable) EXPECT_EQ(r.out, referenceOut[name]) << name;
            else EXPECT_EQ(r.out.empty(), referenceOut[name].empty()) << name;
            sameOutputs(name, *fixture, l, true);
        };
    };
    // Failed: prints the failure value, and the folder of the run holds
    // what it held before (a source zip leaves its empty archive).
    const auto failedLeaving = [](const std::string& name, const Fixture& fixture, const std::string& dir,
                                  std::set<std::string> before) {
        return [name, failure = fixture.failure, dir, before](const RunResult& r) {
            EXPECT_EQ(r.out, failure) << name;
            std::set<std::string> after = listing(dir);
            if (name == "/zip" && after.count("arg2")) {
                EXPECT_EQ(readFile(joinPath(dir, "arg2")), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
                after.erase("arg2");
            }
            EXPECT_EQ(after, before) << name << ": the run left something behind";
        };
    };

    // The cases of one mode's pass, each in folders of its own.
    int longRuns = 0;
    const auto addCases = [&](std::vector<Case>& cases) {
        for (const auto& entry : checked) {
            const ListedCommand* c = entry.first;
            const Fixture* fixturePointer = entry.second;
            const std::string name(c->name);
            const Fixture& fixture = *fixturePointer;
            const unsigned rules = rulesOf(c->files, fixture);
            for (unsigned rule : kEveryFileRule)
                if (rules & rule) checkedRules[name].insert(fileRuleName(rule));
            for (size_t i = 0; i < c->files.size(); ++i) {
                const char letter = c->files[i];
                const unsigned argumentRules = kRulesOfLetter.at(letter) & rules;
                const auto fails = [&](const std::string& what, std::vector<std::string> args, unsigned rule,
                                       const std::string& names, std::function<void(const RunResult&)> check) {
                    cases.push_back({what, name, std::move(args), std::move(check), codeOf(rule), names});
                };
                // A new archive holds nothing from a source that fails: no older
                // archive is in the way of the empty one it leaves.
                const auto noOldArchive = [&](const Layout& l) {
                    if (name == "/zip") DeleteFileA(l.files[1].c_str());
                };
                if (argumentRules & kMissingInput) {
                    const std::string dir = makeTempSubdir("rules_missing");
                    Layout l = layout(dir, c->files, fixture);
                    DeleteFileA(l.files[i].c_str());
                    fails("missing input", l.args, kMissingInput, lastPart(l.files[i]),
                          failedLeaving(name, fixture, dir, listing(dir)));
                }
                if (argumentRules & kFolderInput) {
                    const std::string dir = makeTempSubdir("rules_folder_in");
                    Layout l = layout(dir, c->files, fixture);
                    DeleteFileA(l.files[i].c_str());
                    CreateDirectoryA(l.files[i].c_str(), nullptr);
                    fails("folder as input", l.args, kFolderInput, lastPart(l.files[i]),
                          failedLeaving(name, fixture, dir, listing(dir)));
                }
                if (argumentRules & kDeviceInput) {
                    pipes.push_back(std::make_unique<WaitingPipe>("\\\\.\\pipe\\batkit_rules_" +
                                                                  std::to_string(GetCurrentProcessId()) + "_" +
                                                                  std::to_string(pipes.size())));
                    EXPECT_TRUE(pipes.back()->waiting());
                    WaitingPipe* pipe = pipes.back().get();
                    for (const std::string device : {"COM1", "NUL", "CON", "CONIN$", "aux.txt", pipe->name().c_str()}) {
                        const std::string dir = makeTempSubdir("rules_device");
                        Layout l = layout(dir, c->files, fixture);
                        DeleteFileA(l.files[i].c_str());
                        noOldArchive(l);
                        std::vector<std::string> args = l.args;
                        for (std::string& a : args)
                            if (a == l.files[i]) a = device;
                        auto left = failedLeaving(name, fixture, dir, listing(dir));
                        const bool isPipe = device == pipe->name();
                        fails("device " + device, args, kDeviceInput, lastPart(device),
                              [left, pipe, name, isPipe](const RunResult& r) {
                                  left(r);
                                  if (isPipe) EXPECT_FALSE(pipe->clientConnected()) << name << " connected to the pipe";
                              });
                    }
                }
                if (argumentRules & kHeldInput) {
                    const std::string shared = makeTempSubdir("rules_held");
                    Layout l = layout(shared, c->files, fixture);
                    held.push_back(std::make_unique<HeldFile>(l.files[i], "w", "rw"));
                    EXPECT_TRUE(held.back()->held()) << name;
                    cases.push_back({"held by a log writer", name, l.args, sameAsReference(name, fixture, l),
                                     fixture.workingCode});
                    const std::string shut = makeTempSubdir("rules_shut");
                    Layout s = layout(shut, c->files, fixture);
                    held.push_back(std::make_unique<HeldFile>(s.files[i], "rw", "-"));
                    EXPECT_TRUE(held.back()->held()) << name;
                    fails("held by an editor", s.args, kHeldInput, lastPart(s.files[i]),
                          failedLeaving(name, fixture, shut, listing(shut)));
                }
                if (argumentRules & kReadOnlyOutput) {
                    const std::string dir = makeTempSubdir("rules_readonly");
                    Layout l = layout(dir, c->files, fixture);
                    const std::string out = l.files[i];
                    const std::string old = letter == 'm' ? readFile(out) : "old bytes of " + name;
                    if (letter != 'm') writeFile(out, old);
                    SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_READONLY);
                    fails("read-only output", l.args, kReadOnlyOutput, lastPart(out),
                          [=, failure = fixture.failure](const RunResult& r) {
                              EXPECT_EQ(r.out, failure) << name;
                              EXPECT_EQ(readFile(out), old) << name;
                              EXPECT_TRUE(GetFileAttributesA(out.c_str()) & FILE_ATTRIBUTE_READONLY) << name;
                              EXPECT_EQ(folderNames(dir, "*.tmp"), std::vector<std::string>{}) << name;
                              SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_NORMAL);
                          });
                }
                if (argumentRules & kFolderOutput) {
                    const std::string dir = makeTempSubdir("rules_folder_out");
                    Layout l = layout(dir, c->files, fixture);
                    const std::string out = l.files[i];
                    CreateDirectoryA(out.c_str(), nullptr);
                    fails("folder as output", l.args, kFolderOutput, lastPart(out),
                          [=, failure = fixture.failure](const RunResult& r) {
                              EXPECT_EQ(r.out, failure) << name;
                              EXPECT_TRUE(GetFileAttributesA(out.c_str()) & FILE_ATTRIBUTE_DIRECTORY) << name;
                              EXPECT_EQ(listing(out), std::set<std::string>{}) << name;
                          });
                }
                if (argumentRules & kMissingFolder) {
                    const std::string dir = makeTempSubdir("rules_nofolder");
                    Layout l = layout(dir, c->files, fixture);
                    std::vector<std::string> args = l.args;
                    const std::string missing = joinPath(dir, "missing");
                    for (std::string& a : args)
                        if (a == l.files[i]) a = joinPath(missing, "out");
                    fails("output in a missing folder", args, kMissingFolder, "missing\\out",
                          [=, failure = fixture.failure](const RunResult& r) {
                              EXPECT_EQ(r.out, failure) << name;
                              EXPECT_FALSE(fileExists(missing)) << name;
                          });
                }
            }
            if (rules & kLongPaths) {
                const std::string dir = deep + "\\" + name.substr(1) + "_" + std::to_string(++longRuns);
                CreateDirectoryW(extended(dir).c_str(), nullptr);
                Layout l = layout(dir, c->files, fixture);
                cases.push_back({"paths past MAX_PATH", name, l.args, sameAsReference(name, fixture, l),
                                 fixture.workingCode});
            }
            // The working run under names the code page lacks: the same
            // result and outputs; a result that shows such a name has "?"
            // for what the code page lacks, and with BATKIT_ERRORS set says
            // so with code 3.
            for (const char* stem : kNameStems) {
                Layout l = layout(makeTempSubdir("rules_names"), c->files, fixture, stem);
                std::string expected = referenceOut[name];
                bool lost = false;
                for (size_t i = 0; i < c->files.size(); ++i) {
                    const std::string& was = references[name].files[i];
                    const size_t at = was.empty() ? std::string::npos : expected.find(was);
                    if (at == std::string::npos) continue;
                    bool lostHere = false;
                    expected.replace(at, was.size(), shownAsResult(l.files[i], lostHere));
                    lost = lost || lostHere;
                }
                cases.push_back({std::string("names ") + stem, name, l.args,
                                 [&, name, fixturePointer, l, expected](const RunResult& r) {
                                     if (fixturePointer->stable) EXPECT_EQ(r.out, expected) << name;
                                     else EXPECT_EQ(r.out.empty(), expected.empty()) << name;
                                     sameOutputs(name, *fixturePointer, l, false);
                                 },
                                 lost ? 3u : fixture.workingCode,
                                 lost ? "the result holds characters the ANSI code page lacks" : ""});
            }
        }
    };

    std::vector<Case> quiet, told;
    addCases(quiet);
    addCases(told);
    runCases(quiet, nullptr);
    runCases(told, "2");
    held.clear();
    // The table of what each command is checked against, for the log.
    for (const auto& [name, rules] : checkedRules) {
        std::string line = name + ":";
        for (const std::string& rule : rules) line += " " + rule + ";";
        std::printf("%s\n", line.c_str());
    }
}

// A command whose list entry names no file neither writes one nor reads
// one: given paths in every argument it leaves an empty folder empty, and
// it prints the same whether those paths exist or not.
TEST(FileRules, CommandsWithoutFileArgumentsTouchNoFile) {
    // Their result changes from one run to the next whatever they are given.
    const std::set<std::string_view> changing = {"/gettickcount", "/makeguid", "/now", "/random"};
    std::vector<std::string> names;
    for (const auto& c : kCommandList)
        if (c.files.empty() && !(c.flags & batkit::kDesktop) && !changing.count(c.name) && c.name != "/input" &&
            c.name != "/maskedinput")
            names.emplace_back(c.name);
    ASSERT_GT(names.size(), 30u);
    std::vector<std::string> dirs, present, absent;
    for (const std::string& name : names) {
        const std::string dir = makeTempSubdir("nofiles");
        dirs.push_back(dir);
        const std::string path = joinPath(dir, "probe");
        absent.push_back(quoteArgs({name, path, path, path, path, path}));
    }
    const std::vector<RunResult> withoutFile = runMany(absent);
    for (size_t i = 0; i < names.size(); ++i) {
        expectQuiet(withoutFile[i], names[i]);
        EXPECT_EQ(listing(dirs[i]), std::set<std::string>{}) << names[i] << " wrote a file";
        makeFile(dirs[i], "probe", "1234");
    }
    const std::vector<RunResult> withFile = runMany(absent);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(withFile[i].out, withoutFile[i].out) << names[i] << " reads the file its argument names";
        EXPECT_EQ(readFile(joinPath(dirs[i], "probe")), "1234") << names[i];
        EXPECT_EQ(listing(dirs[i]), std::set<std::string>{"probe"}) << names[i];
    }
}
