#include "system/preference_file_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string_view>

#include "io/file_io_win.h"

namespace batkit::system {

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

bool seek(HANDLE h, uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) != 0;
}

bool setSize(HANDLE h, uint64_t size) { return seek(h, size) && SetEndOfFile(h); }

// Makes the file size bytes long by writing zeros behind its old end, so
// that the disk space is really taken (a longer size alone may be a hole
// that a full disk cannot fill later). buffer only lends its capacity.
bool reserveGrowth(HANDLE h, uint64_t oldSize, uint64_t size, std::string& buffer) {
    if (!seek(h, oldSize)) return false;
    for (uint64_t left = size - oldSize; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.capacity()));
        buffer.assign(n, '\0');
        if (!io::writeAll(h, buffer.data(), buffer.size())) return false;
        left -= n;
    }
    buffer.clear();
    return true;
}

// Replaces the file's content by the document's text. The old bytes are
// still the document's own, so the text goes out in pieces of a fixed
// buffer and memory stays near one copy of the file. A file that grows is
// first grown to its new size by writing behind its old end: a full disk
// then fails before any old byte changes, and the file is cut back to its
// old size.
void writeBack(HANDLE h, const PreferenceDocument& doc) {
    LARGE_INTEGER old;
    if (!GetFileSizeEx(h, &old)) return;
    const uint64_t oldSize = static_cast<uint64_t>(old.QuadPart);
    const uint64_t size = serialisedPreferenceSize(doc);
    std::string buffer;
    try {
        buffer.reserve(static_cast<size_t>(std::min<uint64_t>(size, kWritePieceBytes)));
    } catch (const std::exception&) {
        return;
    }
    if (size > oldSize && !reserveGrowth(h, oldSize, size, buffer)) {
        setSize(h, oldSize);
        return;
    }
    if (!seek(h, 0)) return;
    const auto write = [h](std::string_view piece) { return io::writeAll(h, piece.data(), piece.size()); };
    if (serialisePreferenceDocument(doc, buffer, write)) setSize(h, size);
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
    // A file the process cannot hold (above the largest file size, or more
    // than the free address space) is not read at all: it behaves as one
    // that cannot be opened.
    std::string content;
    if (!io::readWholeFile(h.get(), content)) return false;
    f.path = path;
    f.file = std::move(h);
    f.readOnly = readOnly;
    f.doc = parsePreferenceDocument(std::move(content));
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
    if (f.doc.changed && !f.readOnly) writeBack(f.file.get(), f.doc);
    f.file.reset();
    f.readOnly = false;
    f.doc = PreferenceDocument{};
    f.path.clear();
}

}  // namespace batkit::system
