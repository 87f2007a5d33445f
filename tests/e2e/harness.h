// Runs the real batkit.exe with exact raw command lines and captures the
// bytes it writes to standard output and standard error and its exit code.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "win32/handle.h"

namespace e2e {

struct RunOptions {
    std::string stdinData;          // written to a pipe on standard input, then closed
    bool stdinIsPipe = true;        // false: standard input is the NUL device
    std::string stdinFile;          // when set: standard input is this file (the two above are unused)
    DWORD timeoutMs = 30000;        // the run is killed after this and marked timedOut
    std::string workDir;            // empty: the test's own temporary folder
    std::string exe;                // empty: batkit.exe
    DWORD creationFlags = 0;        // extra CreateProcess flags, e.g. CREATE_NO_WINDOW
    // This run's environment over the test program's own: a value sets the
    // variable, nullopt removes it. The test program's own stays as it is.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

struct RunResult {
    std::string out;
    std::string err;
    DWORD exitCode = 0xFFFFFFFF;
    bool timedOut = false;
    DWORD elapsedMs = 0;
};

// Windows path of batkit.exe and of the folder that holds it and the test tools.
const std::string& batkitPath();
const std::string& buildDir();
// A fresh, empty folder for the current test program run (removed at exit).
const std::string& tempDir();

// The whole command line is the quoted exe path, one space, then tail as is.
RunResult runRaw(const std::string& tail, const RunOptions& options = {});
// The same with a UTF-16 tail, passed to the program exactly as given (as
// cmd.exe passes names the ANSI code page cannot hold).
RunResult runWide(const std::wstring& tail, const RunOptions& options = {});
std::vector<RunResult> runManyWide(const std::vector<std::wstring>& tails, const RunOptions& options = {});
// Runs several command lines at once (each a tail as for runRaw).
std::vector<RunResult> runMany(const std::vector<std::string>& tails, const RunOptions& options = {});
// Quotes each argument in double quotes: convenient where the tokeniser is
// not the point of the test. args[0] is the command, such as "/strlen".
std::string quoteArgs(const std::vector<std::string>& args);
inline RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return runRaw(quoteArgs(args), options);
}

// The marks of every run, whatever it printed: nothing on standard error,
// exit code 0, ended before its time-out. what names the run in a failure.
void expectQuiet(const RunResult& r, const std::string& what = {});

// One row of a table of runs: a command line and the exact bytes it must
// print. Braces around the first item quote each argument, as run() does:
// {{"/left", "a b", "1"}, "a"}; a plain string is the tail as is, for rows
// where the tokeniser is the point: {"/strlen \"a\"b", "1"}.
struct Expected {
    Expected(std::string rawTail, std::string output) : tail(std::move(rawTail)), out(std::move(output)) {}
    Expected(std::initializer_list<std::string> args, std::string output)
        : tail(quoteArgs(args)), out(std::move(output)) {}
    std::string tail;
    std::string out;
};
// Runs all rows at once (runMany); each must print exactly its bytes and be
// quiet (expectQuiet).
void expectOutputs(const std::vector<Expected>& rows, const RunOptions& options = {});

// A program started without waiting (test tools that must stay open); the
// handles are closed with the object, the program is not ended.
struct StartedProcess {
    batkit::win32::KernelHandle process, thread;
    DWORD id = 0;
    explicit operator bool() const { return bool(process); }
};
StartedProcess startProcess(const std::string& commandLine, const std::string& workDir = {});

std::string readFile(const std::string& path);
// The same for a UTF-16 path (a name the ANSI code page cannot hold, a
// \\?\ path past MAX_PATH); an empty text when the file cannot be read.
std::string readFileW(const std::wstring& path);
bool writeFileW(const std::wstring& path, const std::string& data);
// Removes a tree below a \\?\ path through the wide API, links without
// what they lead to.
void removeTreeWide(const std::wstring& dir);
// Text of a code page (the ANSI one unless told) as UTF-16.
std::wstring widen(const std::string& text, UINT codePage = CP_ACP);
bool writeFile(const std::string& path, const std::string& data);
bool fileExists(const std::string& path);
std::string joinPath(const std::string& dir, const std::string& name);
// The names in dir that match pattern ("*", "*.tmp"), sorted, without "." and "..".
std::vector<std::string> folderNames(const std::string& dir, const std::string& pattern = "*");
// Writes data to dir\name and returns that path.
std::string makeFile(const std::string& dir, const std::string& name, const std::string& data);
// A new unique folder below tempDir().
std::string makeTempSubdir(const std::string& stem);
// The names in dir, without "." and "..", as a set: compare a folder before
// and after a run to see that nothing was left in it.
std::set<std::string> listing(const std::string& dir);
// Both paths name the same file or folder (full paths compared without
// regard to letter case).
bool sameFile(const std::string& a, const std::string& b);

// A file of size bytes: head, fill bytes, tail. Zeros are a hole of a
// sparse file, so making it costs neither time nor disk; other fill bytes
// are written.
bool makeLargeFile(const std::string& path, const std::string& head, uint64_t size, const std::string& tail,
                   char fill = '\0');
// The file is exactly head, fill bytes, tail and size bytes long; read in
// pieces, since the test program cannot hold such a file either.
::testing::AssertionResult isLargeFile(const std::string& path, const std::string& head, uint64_t size,
                                       const std::string& tail, char fill = '\0');

// Whether DirectSound gives this program a sound device (a test machine
// often has none), read independently of batkit.
bool soundDeviceAvailable();

// A file held open by another process (tests/tools/hold_file.exe) for as
// long as the object lives: a log writer that shares it, an editor that
// does not.
class HeldFile {
public:
    // access: r, w or rw; share: letters r, w, d or "-" for none.
    HeldFile(const std::string& path, const std::string& access, const std::string& share);
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    bool held() const { return held_; }

private:
    std::string marker_;
    batkit::win32::KernelHandle process_, thread_;
    bool held_ = false;
};

// Makes the file read-only and holds it open for reading in this process
// as well, since a privileged process under some platforms writes
// read-only files anyway; the attribute is taken back at the end.
class ReadOnlyHold {
public:
    explicit ReadOnlyHold(const std::string& path);
    ~ReadOnlyHold();
    ReadOnlyHold(const ReadOnlyHold&) = delete;
    ReadOnlyHold& operator=(const ReadOnlyHold&) = delete;
    bool held() const { return bool(handle_); }

private:
    std::string path_;
    batkit::win32::FileHandle handle_;
};

}  // namespace e2e
