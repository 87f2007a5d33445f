#include "system/preference_file_win.h"

#include <windows.h>

namespace batkit::prefs {

namespace {

HANDLE openWith(const std::string& path, DWORD access, DWORD share) {
    return CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool heldByOther(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

HANDLE openReadWrite(const std::string& path, bool waitForWriters) {
    // A file marked read-only is never opened for writing, also where the
    // platform would let a privileged process do so.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    ULONGLONG start = GetTickCount64();
    for (;;) {
        HANDLE h = openWith(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
        if (h != INVALID_HANDLE_VALUE || !waitForWriters || !heldByOther(GetLastError())) return h;
        if (GetTickCount64() - start > kHeldFileWaitMs) return h;
        Sleep(10);
    }
}

// The whole file in one read.
bool readAll(HANDLE h, std::string& content) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 0 || size.QuadPart > 0x7FFFFFFF) return false;
    content.resize(static_cast<size_t>(size.QuadPart));
    size_t have = 0;
    while (have < content.size()) {
        DWORD got = 0;
        if (!ReadFile(h, content.data() + have, static_cast<DWORD>(content.size() - have), &got, nullptr)) return false;
        if (got == 0) break;  // the file shrank meanwhile
        have += got;
    }
    content.resize(have);
    return true;
}

}  // namespace

PreferenceFile::~PreferenceFile() { closePreferenceFile(*this); }

bool canOpenForReading(const std::string& path) {
    win32::FileHandle h(openWith(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
    return static_cast<bool>(h);
}

bool openPreferenceFile(PreferenceFile& f, const std::string& path, bool waitForWriters) {
    closePreferenceFile(f);
    bool readOnly = false;
    win32::FileHandle h(openReadWrite(path, waitForWriters));
    if (!h) {
        readOnly = true;
        h.reset(openWith(path, GENERIC_READ, FILE_SHARE_READ));
        if (!h) h.reset(openWith(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
        if (!h) return false;
    }
    std::string content;
    if (!readAll(h.get(), content)) return false;
    f.path = path;
    f.file = std::move(h);
    f.readOnly = readOnly;
    f.doc = parsePreferenceDocument(content);
    return true;
}

bool createPreferenceFile(PreferenceFile& f, const std::string& path) {
    closePreferenceFile(f);
    win32::FileHandle h(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return openPreferenceFile(f, path, true);
        return false;
    }
    f.path = path;
    f.file = std::move(h);
    f.readOnly = false;
    f.doc = PreferenceDocument{};
    return true;
}

void closePreferenceFile(PreferenceFile& f) {
    if (!f.file) return;
    if (f.doc.changed && !f.readOnly) {
        std::string content = serialisePreferenceDocument(f.doc);
        DWORD put = 0;
        if (SetFilePointer(f.file.get(), 0, nullptr, FILE_BEGIN) == 0 &&
            WriteFile(f.file.get(), content.data(), static_cast<DWORD>(content.size()), &put, nullptr) &&
            put == content.size())
            SetEndOfFile(f.file.get());
    }
    f.file.reset();
    f.readOnly = false;
    f.doc = PreferenceDocument{};
    f.path.clear();
}

}  // namespace batkit::prefs
