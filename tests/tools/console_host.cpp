// console_host: runs command lines inside its own console and writes down
// what becomes of the console window after each one. Start it with
// CREATE_NEW_CONSOLE so that it has a console (and, where the platform
// gives one, a console window) of its own.
//
//   console_host.exe SCRIPT LOGFILE
//
// SCRIPT holds one command line a line (CRLF or LF), run in order, each to
// its end (at most 20 s), with the console inherited. A line that begins
// with "detached " runs the rest with DETACHED_PROCESS, that is without any
// console. A line that begins with "title " gives the console the rest as
// its title instead. LOGFILE gets (numbers hexadecimal):
//   console HWND                         GetConsoleWindow() at start (0: none)
//   state VISIBLE EXSTYLE ALPHA FLAGS    before the first line and after each
//                                        one: IsWindowVisible, the extended
//                                        style, GetLayeredWindowAttributes'
//                                        alpha and flags (both 0 when it fails)
//   done                                 all lines have run
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "win32/handle.h"

namespace {

FILE* g_log = nullptr;

void logState(HWND console) {
    BYTE alpha = 0;
    DWORD flags = 0;
    COLORREF key = 0;
    if (!console || !GetLayeredWindowAttributes(console, &key, &alpha, &flags)) alpha = 0, flags = 0;
    std::fprintf(g_log, "state %X %lX %X %lX\n", console ? IsWindowVisible(console) ? 1u : 0u : 0u,
                 console ? static_cast<unsigned long>(GetWindowLongA(console, GWL_EXSTYLE)) : 0ul,
                 static_cast<unsigned>(alpha), static_cast<unsigned long>(flags));
    std::fflush(g_log);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    g_log = std::fopen(argv[2], "w");
    if (!g_log) return 3;
    HWND console = GetConsoleWindow();
    std::fprintf(g_log, "console %lX\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(console)));
    logState(console);
    std::ifstream script(argv[1]);
    std::string line;
    while (std::getline(script, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.rfind("title ", 0) == 0) {
            SetConsoleTitleA(line.c_str() + 6);
            logState(console);
            continue;
        }
        DWORD flags = 0;
        if (line.rfind("detached ", 0) == 0) {
            flags = DETACHED_PROCESS;
            line.erase(0, 9);
        }
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi)) {
            const batkit::win32::KernelHandle process(pi.hProcess), thread(pi.hThread);
            if (WaitForSingleObject(process.get(), 20000) == WAIT_TIMEOUT) TerminateProcess(process.get(), 1);
        }
        logState(console);
    }
    std::fprintf(g_log, "done\n");
    std::fclose(g_log);
    return 0;
}
