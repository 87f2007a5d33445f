// A file held open by another process (tests/tools/hold_file.exe) for as
// long as the object lives: a log writer that shares it, an editor that
// does not.
#pragma once

#include <windows.h>

#include <string>

#include "e2e/harness.h"

namespace e2e {

class HeldFile {
public:
    // access: r, w or rw; share: letters r, w, d or "-" for none.
    HeldFile(const std::string& path, const std::string& access, const std::string& share)
        : marker_(joinPath(makeTempSubdir("held"), "marker")) {
        process_ = startProcess("\"" + joinPath(buildDir(), "hold_file.exe") + "\" \"" + path + "\" " + access + " " +
                                share + " \"" + marker_ + "\"");
        // The holder creates the marker once the file is open.
        for (int i = 0; i < 1000 && process_.hProcess; ++i) {
            if (fileExists(marker_)) {
                held_ = true;
                break;
            }
            if (WaitForSingleObject(process_.hProcess, 10) == WAIT_OBJECT_0) break;
        }
    }
    ~HeldFile() {
        if (process_.hProcess) {
            TerminateProcess(process_.hProcess, 0);
            WaitForSingleObject(process_.hProcess, 10000);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        DeleteFileA(marker_.c_str());
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return held_; }

private:
    std::string marker_;
    PROCESS_INFORMATION process_{};
    bool held_ = false;
};

}  // namespace e2e
