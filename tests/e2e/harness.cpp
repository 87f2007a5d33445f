#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace e2e {

namespace {

std::string g_batkit;
std::string g_buildDir;
std::string g_tempDir;

std::string toWindowsPath(std::string p) {
    // ctest hands over a Unix path under Wine; drive Z: maps the root.
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

void removeTree(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string name = fd.cFileName;
            if (name == "." || name == "..") continue;
            std::string full = dir + "\\" + name;
            SetFileAttributesA(full.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) removeTree(full);
            else DeleteFileA(full.c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

struct Child {
    PROCESS_INFORMATION pi{};
    HANDLE outRead = nullptr, errRead = nullptr, inWrite = nullptr;
    bool started = false;
    DWORD startTick = 0;
};

Child launch(const std::string& commandLine, const RunOptions& o) {
    Child c;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE outWrite, errWrite, inRead = nullptr;
    CreatePipe(&c.outRead, &outWrite, &sa, 0);
    CreatePipe(&c.errRead, &errWrite, &sa, 0);
    SetHandleInformation(c.outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(c.errRead, HANDLE_FLAG_INHERIT, 0);
    if (!o.stdinFile.empty()) {
        inRead = CreateFileA(o.stdinFile.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING,
                             0, nullptr);
        if (inRead == INVALID_HANDLE_VALUE) inRead = nullptr;
    } else if (o.stdinIsPipe) {
        CreatePipe(&inRead, &c.inWrite, &sa, 0);
        SetHandleInformation(c.inWrite, HANDLE_FLAG_INHERIT, 0);
    } else {
        inRead = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = errWrite;
    std::string line = commandLine;
    const std::string& dir = o.workDir.empty() ? tempDir() : o.workDir;
    c.startTick = GetTickCount();
    c.started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, o.creationFlags, nullptr, dir.c_str(), &si,
                               &c.pi);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (inRead) CloseHandle(inRead);
    return c;
}

void drain(HANDLE h, std::string& into) {
    char buf[65536];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) into.append(buf, got);
}

RunResult finish(Child& c, const RunOptions& o) {
    RunResult r;
    if (!c.started) {
        CloseHandle(c.outRead);
        CloseHandle(c.errRead);
        if (c.inWrite) CloseHandle(c.inWrite);
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
        return r;
    }
    std::thread feeder;
    if (c.inWrite) {
        feeder = std::thread([h = c.inWrite, data = o.stdinData] {
            DWORD put;
            if (!data.empty()) WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
            CloseHandle(h);
        });
    }
    std::thread errReader([&] { drain(c.errRead, r.err); });
    std::thread outReader([&] { drain(c.outRead, r.out); });
    DWORD spent = GetTickCount() - c.startTick;
    DWORD wait = spent >= o.timeoutMs ? 0 : o.timeoutMs - spent;
    if (WaitForSingleObject(c.pi.hProcess, wait) == WAIT_TIMEOUT) {
        r.timedOut = true;
        TerminateProcess(c.pi.hProcess, 0xDEAD);
        WaitForSingleObject(c.pi.hProcess, 5000);
    }
    r.elapsedMs = GetTickCount() - c.startTick;
    GetExitCodeProcess(c.pi.hProcess, &r.exitCode);
    outReader.join();
    errReader.join();
    if (feeder.joinable()) feeder.join();
    CloseHandle(c.outRead);
    CloseHandle(c.errRead);
    CloseHandle(c.pi.hProcess);
    CloseHandle(c.pi.hThread);
    return r;
}

std::string commandLineFor(const std::string& tail, const RunOptions& o) {
    return "\"" + (o.exe.empty() ? batkitPath() : o.exe) + "\" " + tail;
}

}  // namespace

const std::string& batkitPath() { return g_batkit; }
const std::string& buildDir() { return g_buildDir; }
const std::string& tempDir() { return g_tempDir; }

RunResult runRaw(const std::string& tail, const RunOptions& options) {
    Child c = launch(commandLineFor(tail, options), options);
    return finish(c, options);
}

std::vector<RunResult> runMany(const std::vector<std::string>& tails, const RunOptions& options) {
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

std::string quoteArgs(const std::vector<std::string>& args) {
    std::string line;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) line += ' ';
        line += '"' + args[i] + '"';
    }
    return line;
}

void expectQuiet(const RunResult& r, const std::string& what) {
    EXPECT_EQ(r.err, "") << what;
    EXPECT_EQ(r.exitCode, 0u) << what;
    EXPECT_FALSE(r.timedOut) << what;
}

void expectOutputs(const std::vector<Expected>& rows, const RunOptions& options) {
    std::vector<std::string> tails;
    for (const Expected& row : rows) tails.push_back(row.tail);
    const std::vector<RunResult> results = runMany(tails, options);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(results[i].out, rows[i].out) << "tail: [" << rows[i].tail << "]";
        expectQuiet(results[i], "tail: [" + rows[i].tail + "]");
    }
}

PROCESS_INFORMATION startProcess(const std::string& commandLine, const std::string& workDir) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;
    const std::string& dir = workDir.empty() ? tempDir() : workDir;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi))
        ADD_FAILURE() << "CreateProcess failed for " << commandLine;
    return pi;
}

std::string readFile(const std::string& path) {
    std::string data;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return data;
    drain(h, data);
    CloseHandle(h);
    return data;
}

bool writeFile(const std::string& path, const std::string& data) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    bool ok = data.empty() || (WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr) && put == data.size());
    CloseHandle(h);
    return ok;
}

bool fileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string joinPath(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

std::vector<std::string> folderNames(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(joinPath(dir, pattern).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    std::sort(names.begin(), names.end());
    return names;
}

std::string makeFile(const std::string& dir, const std::string& name, const std::string& data) {
    const std::string path = joinPath(dir, name);
    if (!writeFile(path, data)) ADD_FAILURE() << "cannot write " << path;
    return path;
}

std::string makeTempSubdir(const std::string& stem) {
    static std::atomic<int> counter{0};
    std::string dir = joinPath(tempDir(), stem + "_" + std::to_string(++counter));
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// Wine starts its desktop process when a program first uses the desktop,
// and that process inherits the standard handles of the program that needed
// it. Starting it here from a child whose handles are NUL keeps it from
// holding a run's output pipes (or ctest's) open; this program then keeps
// the desktop in use until it ends.
void startDesktop() {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                             OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    PROCESS_INFORMATION pi{};
    std::string line = "\"" + g_batkit + "\" /getclipboardtext";
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        WaitForSingleObject(pi.hProcess, 60000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(nul);
    GetDesktopWindow();
}

}  // namespace e2e

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: batkit_e2e PATH_TO_BATKIT_EXE [gtest options]\n");
        return 2;
    }
    e2e::g_batkit = e2e::toWindowsPath(argv[1]);
    e2e::g_buildDir = e2e::g_batkit.substr(0, e2e::g_batkit.find_last_of('\\'));
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    e2e::g_tempDir = std::string(tmp) + "batkit_e2e_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(e2e::g_tempDir.c_str(), nullptr);
    e2e::startDesktop();
    int rc = RUN_ALL_TESTS();
    e2e::removeTree(e2e::g_tempDir);
    return rc;
}
