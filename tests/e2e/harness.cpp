#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <winioctl.h>
#include <dsound.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <thread>

namespace e2e {

using batkit::win32::FileHandle;
using batkit::win32::FindHandle;
using batkit::win32::KernelHandle;

// The length is passed explicitly, so no terminator is counted in the result. A failed conversion
// gives an empty string, and so does empty input, for which the call returns 0.
std::wstring widen(const std::string& s, UINT codePage) {
    std::wstring w(s.size() + 1, L'\0');
    const int n = MultiByteToWideChar(codePage, 0, s.data(), int(s.size()), w.data(), int(w.size()));
    w.resize(n > 0 ? size_t(n) : 0);
    return w;
}

// A file that cannot be opened reads as empty, just like a file with no bytes. Write sharing is
// allowed so that a file another process still has open for writing can be read.
std::string readFileW(const std::wstring& path) {
    std::string data;
    const FileHandle h(
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    char buf[65536];
    DWORD got = 0;
    while (h && ReadFile(h.get(), buf, sizeof buf, &got, nullptr) && got) data.append(buf, got);
    return data;
}

// Replaces an existing file. True means that every byte went out; for empty data, creating the
// file is enough.
bool writeFileW(const std::wstring& path, const std::string& data) {
    const FileHandle h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD put = 0;
    return h && (data.empty() || (WriteFile(h.get(), data.data(), DWORD(data.size()), &put, nullptr) && put == data.size()));
}

// Removes a tree through the wide API (the tests make names the code page
// lacks, and paths past MAX_PATH: dir is a \\?\ path). A link is removed
// itself and what it leads to is never walked, so a link to a folder
// outside the tree leaves that folder alone.
void removeTreeWide(const std::wstring& dir) {
    // A folder that does not exist gives no handle and the final removal just fails, so main can
    // call this before the folder was ever made.
    WIN32_FIND_DATAW fd;
    const FindHandle h(FindFirstFileW((dir + L"\\*").c_str(), &fd));
    if (h) {
        do {
            const std::wstring name = fd.cFileName;
            // Following these two would walk the same folder again or climb out of the tree.
            if (name == L"." || name == L"..") continue;
            const std::wstring full = dir + L"\\" + name;
            // A read-only file cannot be deleted, so the attribute goes first. The folder and link
            // tests below use the attributes from the listing, which this call does not change.
            SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            const bool folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // A real folder is emptied and removed by the recursive call. A link to a folder goes
            // to RemoveDirectoryW, and files go to DeleteFileW.
            if (folder && !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) removeTreeWide(full);
            else if (!(folder && RemoveDirectoryW(full.c_str()))) DeleteFileW(full.c_str());
        } while (FindNextFileW(h.get(), &fd));
    }
    RemoveDirectoryW(dir.c_str());
}

namespace {

// Set once in main before the tests run and only read after that, so the accessors can hand out
// references.
std::string g_batkit;
std::string g_buildDir;
std::string g_tempDir;

// "/b/batkit.exe" becomes "Z:\b\batkit.exe". The slashes must be turned because main finds the
// build folder by the last backslash.
std::string toWindowsPath(std::string p) {
    // ctest hands over a Unix path under Wine; drive Z: maps the root.
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// The prefix lifts the length limit but also turns off path parsing, so dir must be absolute and
// use backslashes.
void removeTree(const std::string& dir) { removeTreeWide(L"\\\\?\\" + widen(dir)); }

struct Child {
    KernelHandle process, thread;
    KernelHandle outRead, errRead, inWrite;
    bool started = false;
    DWORD startTick = 0;
    std::wstring commandLine;
};

// The test program's environment with the run's changes, as a block for
// CreateProcessW: NAME=VALUE strings, each ending in a zero, then one more.
// Names compare without regard to letter case, as the system's do.
std::wstring environmentBlock(const RunOptions& o) {
    // Makes "Path" and "PATH" one key, so a run's change replaces the inherited variable instead
    // of adding a second one. The key keeps the spelling that came first.
    struct NoCase {
        bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
    };
    std::map<std::wstring, std::wstring, NoCase> vars;
    std::vector<std::wstring> hidden;  // "=C:" and the like: no name of their own
    if (wchar_t* all = GetEnvironmentStringsW()) {
        // The block ends with an empty string, so the walk steps over each entry and its zero
        // until it meets one.
        for (const wchar_t* at = all; *at; at += wcslen(at) + 1) {
            const std::wstring entry = at;
            // The search starts at 1 because the first character may itself be "=". "=C:=C:\dir"
            // is then kept whole in hidden, while "A=b=c" splits into "A" and "b=c".
            const size_t eq = entry.find(L'=', 1);
            if (entry[0] == L'=' || eq == std::wstring::npos) hidden.push_back(entry);
            else vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsW(all);
    }
    // An entry without a value removes the variable; one with an empty string keeps it, set to
    // nothing.
    for (const auto& [name, value] : o.environment) {
        if (value) vars[widen(name)] = widen(*value);
        else vars.erase(widen(name));
    }
    std::wstring block;
    // The zeros are real characters inside the string, so the block must be passed on by data()
    // and its full length kept.
    for (const std::wstring& h : hidden) block += h + L'\0';
    for (const auto& [name, value] : vars) block += name + L'=' + value + L'\0';
    block += L'\0';
    return block;
}

Child launch(const std::wstring& commandLine, const RunOptions& o) {
    Child c;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    KernelHandle outWrite, errWrite, inRead;
    CreatePipe(c.outRead.put(), outWrite.put(), &sa, 0);
    CreatePipe(c.errRead.put(), errWrite.put(), &sa, 0);
    SetHandleInformation(c.outRead.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(c.errRead.get(), HANDLE_FLAG_INHERIT, 0);
    FileHandle inFile;
    if (!o.stdinFile.empty()) {
        inFile.reset(CreateFileA(o.stdinFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                 OPEN_EXISTING, 0, nullptr));
    } else if (o.stdinIsPipe) {
        CreatePipe(inRead.put(), c.inWrite.put(), &sa, 0);
        SetHandleInformation(c.inWrite.get(), HANDLE_FLAG_INHERIT, 0);
    } else {
        inFile.reset(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inFile ? inFile.get() : inRead.get();
    si.hStdOutput = outWrite.get();
    si.hStdError = errWrite.get();
    std::wstring line = commandLine;
    const std::wstring dir = widen(o.workDir.empty() ? tempDir() : o.workDir);
    std::wstring environment;
    DWORD flags = o.creationFlags;
    if (!o.environment.empty()) {
        environment = environmentBlock(o);
        flags |= CREATE_UNICODE_ENVIRONMENT;
    }
    PROCESS_INFORMATION pi{};
    c.commandLine = commandLine;
    c.startTick = GetTickCount();
    c.started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags,
                               environment.empty() ? nullptr : environment.data(), dir.c_str(), &si, &pi);
    c.process.reset(pi.hProcess);
    c.thread.reset(pi.hThread);
    return c;
}

// Blocks until the end of the data: a read from a pipe fails once its last write end is closed,
// and a read from a file gives zero bytes.
void drain(HANDLE h, std::string& into) {
    char buf[65536];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) into.append(buf, got);
}

// The passwords of the URLs in text (user:password@ after "://", or at
// the start of a word, as proxy settings write them), four characters or
// longer, so that no short one is found by chance in other words.
void collectPasswords(const std::string& text, std::vector<std::string>& into) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        size_t start = at;
        while (start > 0 && std::string(" \"'/?#=,;\r\n\t").find(text[start - 1]) == std::string::npos) --start;
        const std::string userInfo = text.substr(start, at - start);
        const size_t colon = userInfo.find(':');
        if (colon == std::string::npos) continue;
        const std::string password = userInfo.substr(colon + 1);
        if (password.size() >= 4 && password != "***") into.push_back(password);
    }
}

std::string narrow(const std::wstring& w) {
    std::string s(w.size() * 3 + 1, '\0');
    const int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), s.data(), int(s.size()), nullptr, nullptr);
    s.resize(n > 0 ? size_t(n) : 0);
    return s;
}

bool reasonsAsked(const RunOptions& o) {
    for (const auto& [name, value] : o.environment)
        if (_stricmp(name.c_str(), "BATKIT_ERRORS") == 0) return value && *value == "2";
    char own[8];
    const DWORD n = GetEnvironmentVariableA("BATKIT_ERRORS", own, sizeof own);
    return n > 0 && n < sizeof own && std::string(own, n) == "2";
}

// What every failure line must be, whichever test made it: one line that
// ends with its CR LF, no other control byte, and no password of a URL the
// run was given on its command line or in its environment.
void checkReason(const Child& c, const RunOptions& o, const RunResult& r) {
    if (r.err.empty()) return;
    const std::string what = "standard error [" + r.err + "] of [" + narrow(c.commandLine) + "]";
    if (reasonsAsked(o) || r.err.rfind("batkit", 0) == 0) {
        EXPECT_EQ(r.err.rfind("batkit", 0), 0u) << what;
        EXPECT_TRUE(r.err.size() >= 2 && r.err.compare(r.err.size() - 2, 2, "\r\n") == 0) << what;
        for (size_t i = 0; i + 2 < r.err.size(); ++i) {
            const auto b = static_cast<unsigned char>(r.err[i]);
            EXPECT_FALSE(b < 0x20 || b == 0x7F) << "control byte " << int(b) << " at " << i << " in " << what;
        }
    }
    std::vector<std::string> passwords;
    collectPasswords(narrow(c.commandLine), passwords);
    for (const auto& [name, value] : o.environment)
        if (value) collectPasswords(*value, passwords);
    for (const std::string& password : passwords)
        EXPECT_EQ(r.err.find(password), std::string::npos) << "the password \"" << password << "\" in " << what;
}

RunResult finish(Child& c, const RunOptions& o) {
    RunResult r;
    if (!c.started) {
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
        return r;
    }
    std::thread feeder;
    if (c.inWrite) {
        feeder = std::thread([h = std::move(c.inWrite), data = o.stdinData] {
            DWORD put;
            if (!data.empty()) WriteFile(h.get(), data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
        });
    }
    std::thread errReader([&] { drain(c.errRead.get(), r.err); });
    std::thread outReader([&] { drain(c.outRead.get(), r.out); });
    DWORD spent = GetTickCount() - c.startTick;
    DWORD wait = spent >= o.timeoutMs ? 0 : o.timeoutMs - spent;
    if (WaitForSingleObject(c.process.get(), wait) == WAIT_TIMEOUT) {
        r.timedOut = true;
        TerminateProcess(c.process.get(), 0xDEAD);
        WaitForSingleObject(c.process.get(), 5000);
    }
    r.elapsedMs = GetTickCount() - c.startTick;
    GetExitCodeProcess(c.process.get(), &r.exitCode);
    outReader.join();
    errReader.join();
    if (feeder.joinable()) feeder.join();
    checkReason(c, o, r);
    return r;
}

// The whole command line in UTF-16: the ANSI text as the system's own
// CreateProcessA would pass it.
std::wstring commandLineFor(const std::string& tail, const RunOptions& o) {
    return widen("\"" + (o.exe.empty() ? batkitPath() : o.exe) + "\" " + tail);
}

// Only the program path is converted; the tail stays as given, so characters the code page lacks
// reach the child intact.
std::wstring commandLineFor(const std::wstring& tail, const RunOptions& o) {
    return widen("\"" + (o.exe.empty() ? batkitPath() : o.exe) + "\" ") + tail;
}

}  // namespace

const std::string& batkitPath() { return g_batkit; }
const std::string& buildDir() { return g_buildDir; }
const std::string& tempDir() { return g_tempDir; }

RunResult runRaw(const std::string& tail, const RunOptions& options) {
    Child c = launch(commandLineFor(tail, options), options);
    return finish(c, options);
}

RunResult runWide(const std::wstring& tail, const RunOptions& options) {
    Child c = launch(commandLineFor(tail, options), options);
    return finish(c, options);
}

namespace {

// Fifty tails run as waves of 24, 24 and 2. Children are finished in the order they were launched,
// so results[i] belongs to tails[i]. A child's pipes are not read before its turn, while its time
// limit already runs.
template <typename Tail>
std::vector<RunResult> runInWaves(const std::vector<Tail>& tails, const RunOptions& options) {
    // At most a few dozen children at once: each Wine process is a real process.
    constexpr size_t kWave = 24;
    std::vector<RunResult> results;
    results.reserve(tails.size());
    for (size_t begin = 0; begin < tails.size(); begin += kWave) {
        std::vector<Child> children;
        for (size_t i = begin; i < tails.size() && i < begin + kWave; ++i)
            children.push_back(launch(commandLineFor(tails[i], options), options));
        for (Child& c : children) results.push_back(finish(c, options));
    }
    return results;
}

}  // namespace

std::vector<RunResult> runManyWide(const std::vector<std::wstring>& tails, const RunOptions& options) {
    return runInWaves(tails, options);
}

std::vector<RunResult> runMany(const std::vector<std::string>& tails, const RunOptions& options) {
    return runInWaves(tails, options);
}

// {"a b", ""} becomes "a b" "" with a single space between. Arguments are copied as they are, with
// no escaping.
std::string quoteArgs(const std::vector<std::string>& args) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) line += ' ';
        line += '"' + args[i] + '"';
    }
    return line;
}

// Leaves the standard output to the caller; what labels the failing run.
void expectQuiet(const RunResult& r, const std::string& what) {
    EXPECT_EQ(r.err, "") << what;
    EXPECT_EQ(r.exitCode, 0u) << what;
    EXPECT_FALSE(r.timedOut) << what;
}

// Rows of one wave run at the same time, so no row may depend on what another one does. Mismatches
// are non-fatal, so one bad row does not hide the rest.
void expectOutputs(const std::vector<Expected>& rows, const RunOptions& options) {
    std::vector<std::string> tails;
    for (const Expected& row : rows) tails.push_back(row.tail);
    const std::vector<RunResult> results = runMany(tails, options);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(results[i].out, rows[i].out) << "tail: [" << rows[i].tail << "]";
        expectQuiet(results[i], "tail: [" + rows[i].tail + "]");
    }
}

// Returns without waiting, and the caller owns the handles. A failed start is recorded as a test
// failure and leaves process empty, which callers can test.
StartedProcess startProcess(const std::string& commandLine, const std::string& workDir) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;
    const std::string& dir = workDir.empty() ? tempDir() : workDir;
    StartedProcess started;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
        ADD_FAILURE() << "CreateProcess failed for " << commandLine;
        return started;
    }
    started.process.reset(pi.hProcess);
    started.thread.reset(pi.hThread);
    started.id = pi.dwProcessId;
    return started;
}

std::string readFile(const std::string& path) {
    std::string data;
    const FileHandle h(
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (h) drain(h.get(), data);
    return data;
}

bool writeFile(const std::string& path, const std::string& data) {
    const FileHandle h(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) return false;
    DWORD put = 0;
    return data.empty() ||
           (WriteFile(h.get(), data.data(), static_cast<DWORD>(data.size()), &put, nullptr) && put == data.size());
}

// True for folders as well as files.
bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Both "C:\t" and "C:\t\" joined with "a" give "C:\t\a"; an empty dir gives the bare name.
std::string joinPath(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// Folders are listed too. The result is sorted because the order in which the system finds names
// depends on the file system; no match gives an empty list.
std::vector<std::string> folderNames(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    const FindHandle h(FindFirstFileA(joinPath(dir, pattern).c_str(), &found));
    if (!h) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(h.get(), &found));
    std::sort(names.begin(), names.end());
    return names;
}

// The path is returned even when writing failed, since the failure is already recorded.
std::string makeFile(const std::string& dir, const std::string& name, const std::string& data) {
    const std::string path = joinPath(dir, name);
    if (!writeFile(path, data)) ADD_FAILURE() << "cannot write " << path;
    return path;
}

// One counter serves all stems, so two calls never give the same name within a run: "held" and
// then "sweep" give held_1 and sweep_2.
std::string makeTempSubdir(const std::string& stem) {
    static std::atomic<int> counter{0};
    std::string dir = joinPath(tempDir(), stem + "_" + std::to_string(++counter));
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

std::set<std::string> listing(const std::string& dir) {
    const std::vector<std::string> names = folderNames(dir);
    return {names.begin(), names.end()};
}

// Compares full path names without regard to case and never opens the files. "C:\a\..\b.txt"
// equals "c:\B.TXT", but a link and its target count as different.
bool sameFile(const std::string& a, const std::string& b) {
    char fa[MAX_PATH * 4], fb[MAX_PATH * 4];
    if (!GetFullPathNameA(a.c_str(), sizeof fa, fa, nullptr) || !GetFullPathNameA(b.c_str(), sizeof fb, fb, nullptr))
        return false;
    return lstrcmpiA(fa, fb) == 0;
}

// size must be at least head plus tail, because the unsigned subtractions below would wrap around
// otherwise.
bool makeLargeFile(const std::string& path, const std::string& head, uint64_t size, const std::string& tail,
                   char fill) {
    const FileHandle f(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    if (!f) return false;
    DWORD got = 0;
    // For a zero fill the gap is not written: the tail goes in past the end of the file and the
    // space before it reads as zeros. Marking the file sparse spares the disk that space, and the
    // call's result is not needed for the content.
    if (fill == '\0') {
        DeviceIoControl(f.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr);
    } else {
        const std::string piece(4u << 20, fill);
        DWORD put = 0;
        if (!WriteFile(f.get(), head.data(), DWORD(head.size()), &put, nullptr)) return false;
        // Writes whole 4 MiB pieces and then the rest, so a gap of 10 MiB takes writes of 4, 4 and
        // 2.
        for (uint64_t left = size - head.size() - tail.size(); left > 0;) {
            const DWORD n = DWORD(std::min<uint64_t>(left, piece.size()));
            if (!WriteFile(f.get(), piece.data(), n, &put, nullptr) || put != n) return false;
            left -= n;
        }
    }
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size - tail.size());
    DWORD put1 = 0, put2 = 0;
    return WriteFile(f.get(), head.data(), DWORD(head.size()), &put1, nullptr) && put1 == head.size() &&
           SetFilePointerEx(f.get(), at, nullptr, FILE_BEGIN) &&
           WriteFile(f.get(), tail.data(), DWORD(tail.size()), &put2, nullptr) && put2 == tail.size();
}

::testing::AssertionResult isLargeFile(const std::string& path, const std::string& head, uint64_t size,
                                       const std::string& tail, char fill) {
    // Checks the length first, then every byte, one piece at a time, so the file need not fit in
    // memory. A file that someone has open for writing cannot be opened here and is reported as
    // "no file".
    const FileHandle f(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER have;
    if (!f || !GetFileSizeEx(f.get(), &have)) return ::testing::AssertionFailure() << "no file";
    if (uint64_t(have.QuadPart) != size)
        return ::testing::AssertionFailure() << have.QuadPart << " bytes instead of " << size;
    std::vector<char> piece(4u << 20);
    uint64_t at = 0;
    while (at < size) {
        DWORD got = 0;
        if (!ReadFile(f.get(), piece.data(), DWORD(piece.size()), &got, nullptr) || got == 0)
            return ::testing::AssertionFailure() << "read failed at " << at;
        for (DWORD i = 0; i < got; ++i, ++at) {
            // With size 100, a head of 10 and a tail of 5, bytes 0 to 9 come from head, 10 to 94
            // are fill, and byte 97 is compared with tail[2].
            const char want =
                at < head.size() ? head[at] : at >= size - tail.size() ? tail[at - (size - tail.size())] : fill;
            if (piece[i] != want) return ::testing::AssertionFailure() << "byte " << at << " differs";
        }
    }
    return ::testing::AssertionSuccess();
}

bool soundDeviceAvailable() {
    HMODULE dll = LoadLibraryA("DSOUND.DLL");
    if (!dll) return false;
    using CreateFn = HRESULT(WINAPI*)(const GUID*, IDirectSound**, IUnknown*);
    auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(dll, "DirectSoundCreate")));
    IDirectSound* ds = nullptr;
    const bool ok = create && SUCCEEDED(create(nullptr, &ds, nullptr)) && ds;
    if (ds) ds->Release();
    FreeLibrary(dll);
    return ok;
}

// Has a separate process hold the file, and returns once it is held or the attempt is over. The
// marker lies in a fresh folder, so one left by another holder cannot be mistaken for it. access
// and share go unquoted, so each must be a single word.
HeldFile::HeldFile(const std::string& path, const std::string& access, const std::string& share)
    : marker_(joinPath(makeTempSubdir("held"), "marker")) {
    StartedProcess holder = startProcess("\"" + joinPath(buildDir(), "hold_file.exe") + "\" \"" + path + "\" " +
                                         access + " " + share + " \"" + marker_ + "\"");
    process_ = std::move(holder.process);
    thread_ = std::move(holder.thread);
    // The holder creates the marker once the file is open.
    for (int i = 0; i < 1000 && process_; ++i) {
        // Up to 1000 rounds of 10 ms give the holder about ten seconds. If it ends early the loop
        // stops, and held_ is not set, which is how a test can tell.
        if (fileExists(marker_)) {
            held_ = true;
            break;
        }
        if (WaitForSingleObject(process_.get(), 10) == WAIT_OBJECT_0) break;
    }
}

// The wait matters because the file is free only when the holder has really ended; a test may use
// it right after this.
HeldFile::~HeldFile() {
    if (process_) {
        TerminateProcess(process_.get(), 0);
        WaitForSingleObject(process_.get(), 10000);
    }
    DeleteFileA(marker_.c_str());
}

// While the handle is open, others can open the file for reading but not for writing or deletion,
// on top of the read-only attribute.
ReadOnlyHold::ReadOnlyHold(const std::string& path) : path_(path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    handle_.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

// The attributes become normal whatever they were before, so the file can be deleted afterwards.
ReadOnlyHold::~ReadOnlyHold() {
    handle_.reset();
    SetFileAttributesA(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Wine starts its desktop process when a program first uses the desktop,
// and that process inherits the standard handles of the program that needed
// it. Starting it here from a child whose handles are NUL keeps it from
// holding a run's output pipes (or ctest's) open; this program then keeps
// the desktop in use until it ends.
void startDesktop() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    const FileHandle nul(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                     OPEN_EXISTING, 0, nullptr));
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul.get();
    PROCESS_INFORMATION pi{};
    std::string line = "\"" + g_batkit + "\" /getclipboardtext";
    // Waiting for the child means the desktop is up before the first test starts; after 60 seconds
    // the run goes on regardless.
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        const KernelHandle process(pi.hProcess), thread(pi.hThread);
        WaitForSingleObject(process.get(), 60000);
    }
    GetDesktopWindow();
}

}  // namespace e2e

int main(int argc, char** argv) {
    // Must come before argv is looked at: it takes out the options it knows, so argv[1] is the
    // program path even when those come first.
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: batkit_e2e PATH_TO_BATKIT_EXE [gtest options]\n");
        return 2;
    }
    e2e::g_batkit = e2e::toWindowsPath(argv[1]);
    // Cut from the converted path: "C:\b\batkit.exe" gives "C:\b", where HeldFile looks for its
    // helper program.
    e2e::g_buildDir = e2e::g_batkit.substr(0, e2e::g_batkit.find_last_of('\\'));
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    // GetTempPathA ends its result with a backslash, so the name is appended directly. The process
    // id keeps runs that overlap in separate folders.
    e2e::g_tempDir = std::string(tmp) + "batkit_e2e_" + std::to_string(GetCurrentProcessId());
    // Process ids come again: a folder an earlier run could not clean up
    // (it was ended first) would otherwise be this run's, already full.
    e2e::removeTree(e2e::g_tempDir);
    CreateDirectoryA(e2e::g_tempDir.c_str(), nullptr);
    // Needs g_batkit, and must come before any test launches a child with output pipes.
    e2e::startDesktop();
    int rc = RUN_ALL_TESTS();
    e2e::removeTree(e2e::g_tempDir);
    return rc;
}
