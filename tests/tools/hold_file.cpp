// hold_file: holds a file open the way another program would (a log
// writer, an exclusive editor), for the tests of commands that read files
// in use.
//
//   hold_file.exe PATH ACCESS SHARE MARKER
//
// ACCESS is r, w or rw (GENERIC_READ / GENERIC_WRITE); SHARE is any
// combination of r, w and d (FILE_SHARE_READ / _WRITE / _DELETE), or -
// for none. The file is opened (created when ACCESS has w and it is
// missing), then the file MARKER is created and the program waits until it
// is ended. It exits with 1 at once when the open fails.
#include <windows.h>

#include <string>

#include "win32/handle.h"

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string path = argv[1], access = argv[2], share = argv[3], marker = argv[4];
    DWORD want = 0, mode = 0;
    if (access.find('r') != std::string::npos) want |= GENERIC_READ;
    if (access.find('w') != std::string::npos) want |= GENERIC_WRITE;
    if (share.find('r') != std::string::npos) mode |= FILE_SHARE_READ;
    if (share.find('w') != std::string::npos) mode |= FILE_SHARE_WRITE;
    if (share.find('d') != std::string::npos) mode |= FILE_SHARE_DELETE;
    // Held until the process is ended.
    const batkit::win32::FileHandle file(CreateFileA(path.c_str(), want, mode, nullptr,
                                                     (want & GENERIC_WRITE) ? OPEN_ALWAYS : OPEN_EXISTING,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return 1;
    const batkit::win32::FileHandle made(CreateFileA(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                                     nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!made) return 1;
    Sleep(INFINITE);
    return 0;
}
