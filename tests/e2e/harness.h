// Runs the real batkit.exe with exact raw command lines and captures the
// bytes it writes to standard output and standard error and its exit code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

struct RunOptions {
    std::string stdinData;          // written to a pipe on standard input, then closed
    bool stdinIsPipe = true;        // false: standard input is the NUL device
    std::string stdinFile;          // when set: standard input is this file (the two above are unused)
    DWORD timeoutMs = 30000;        // the run is killed after this and marked timedOut
    std::string workDir;            // empty: the test's own temporary folder
    std::string exe;                // empty: batkit.exe
    DWORD creationFlags = 0;        // extra CreateProcess flags, e.g. CREATE_NO_WINDOW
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
// Runs several command lines at once (each a tail as for runRaw).
std::vector<RunResult> runMany(const std::vector<std::string>& tails, const RunOptions& options = {});
// Quotes each argument in double quotes: convenient where the tokeniser is
// not the point of the test. args[0] is the command, such as "/strlen".
std::string quoteArgs(const std::vector<std::string>& args);
inline RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return runRaw(quoteArgs(args), options);
}

// Starts a program without waiting (test tools that must stay open).
PROCESS_INFORMATION startProcess(const std::string& commandLine, const std::string& workDir = {});

std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& data);
bool fileExists(const std::string& path);
std::string joinPath(const std::string& dir, const std::string& name);
// A new unique folder below tempDir().
std::string makeTempSubdir(const std::string& stem);

}  // namespace e2e
