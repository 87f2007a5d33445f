#include "transform/zip_win.h"

#include <windows.h>

#include <unzip.h>
#include <zip.h>

#include <cstdint>
#include <vector>

#include "text/paths.h"
#include "text/utf8.h"
#include "transform/zip_names.h"
#include "win32/handle.h"

namespace batkit::transform {

namespace {

constexpr DWORD kChunk = 102400;
constexpr uint64_t kFileLimit = 1ull << 31;

// The 22-byte end record of an archive without entries.
constexpr unsigned char kEmptyEndRecord[22] = {0x50, 0x4B, 0x05, 0x06};

struct Source {
    DWORD attributes = 0;
    FILETIME lastWrite{};
    uint64_t size = 0;
};

Source sourceInfo(const std::string& path) {
    Source s;
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) {
        s.attributes = d.dwFileAttributes;
        s.lastWrite = d.ftLastWriteTime;
        s.size = (uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
    }
    return s;
}

// The source's modification time in local time and its attributes as
// minizip stores them; minizip derives the DOS date from tmz_date.
zip_fileinfo entryInfo(const Source& s) {
    ZipTime t;
    SYSTEMTIME utc, local;
    if (FileTimeToSystemTime(&s.lastWrite, &utc) && SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        t = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond};
    t = clampToZipRange(t);
    zip_fileinfo zi{};
    zi.tmz_date.tm_sec = t.second;
    zi.tmz_date.tm_min = t.minute;
    zi.tmz_date.tm_hour = t.hour;
    zi.tmz_date.tm_mday = t.day;
    zi.tmz_date.tm_mon = t.month - 1;
    zi.tmz_date.tm_year = t.year;
    zi.dosDate = 0;
    zi.internal_fa = 0;
    zi.external_fa = s.attributes;
    return zi;
}

// Copies the file into the open entry chunk by chunk; false on a read or
// write error (the entry then ends where the error happened).
bool copyIntoEntry(zipFile zf, HANDLE file, std::vector<char>& buffer) {
    while (true) {
        DWORD got = 0;
        if (!ReadFile(file, buffer.data(), kChunk, &got, nullptr)) return false;
        if (zipWriteInFileInZip(zf, buffer.data(), got) != ZIP_OK) return false;
        if (got == 0) return true;
    }
}

win32::FileHandle openForReading(const std::string& path) {
    return win32::FileHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// One file entry named name; a source that cannot be read leaves the entry
// without data, a source of 2 GiB or more gets no entry.
bool addFile(zipFile zf, const std::string& path, const std::string& nameBytes, std::vector<char>& buffer) {
    const Source s = sourceInfo(path);
    if (s.size >= kFileLimit) return false;
    const zip_fileinfo zi = entryInfo(s);
    if (zipOpenNewFileInZip2(zf, nameBytes.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                             Z_DEFAULT_COMPRESSION, 0) != ZIP_OK)
        return false;
    win32::FileHandle file = openForReading(path);
    const bool ok = file && copyIntoEntry(zf, file.get(), buffer);
    zipCloseFileInZip(zf);
    return ok;
}

bool isFolder(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Depth first: each subfolder is listed right after its own name.
void scanFolder(const std::string& folder, std::vector<std::string>& folders, std::vector<std::string>& files) {
    WIN32_FIND_DATAA fd;
    win32::FindHandle find(FindFirstFileA((folder + "*.*").c_str(), &fd));
    if (!find) return;
    do {
        const std::string name = fd.cFileName;
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (name == "." || name == "..") continue;
            folders.push_back(folder + name);
            scanFolder(folder + name + "\\", folders, files);
        } else {
            files.push_back(folder + name);
        }
    } while (FindNextFileA(find.get(), &fd));
}

// All folder entries first, then the files; the folder itself gets none.
void addFolder(zipFile zf, const std::string& folder, std::vector<char>& buffer) {
    const std::string base = withTrailingBackslash(folder);
    if (!isFolder(base)) return;
    std::vector<std::string> folders, files;
    scanFolder(base, folders, files);
    for (const std::string& path : folders) {
        const zip_fileinfo zi = entryInfo(sourceInfo(path));
        if (zipOpenNewFileInZip2(zf, entryNameBelow(path, base).c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                                 Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK)
            zipCloseFileInZip(zf);
    }
    for (const std::string& path : files) addFile(zf, path, entryNameBelow(path, base), buffer);
}

// Makes a file that is no zip archive end in an empty end record, so that
// minizip sees an empty archive behind the file's own bytes.
bool appendEmptyEndRecord(const std::string& path) {
    win32::FileHandle f(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
    if (!f) return false;
    LARGE_INTEGER zero{};
    DWORD written = 0;
    return SetFilePointerEx(f.get(), zero, nullptr, FILE_END) &&
           WriteFile(f.get(), kEmptyEndRecord, sizeof kEmptyEndRecord, &written, nullptr) &&
           written == sizeof kEmptyEndRecord;
}

zipFile openArchive(const std::string& archive) {
    win32::FileHandle existing(CreateFileA(archive.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    if (!existing) return zipOpen(archive.c_str(), APPEND_STATUS_CREATE);
    LARGE_INTEGER size{};
    const bool sized = GetFileSizeEx(existing.get(), &size);
    existing.reset();
    if (!sized || size.QuadPart == 0) return nullptr;
    if (!isZipArchive(archive) && !appendEmptyEndRecord(archive)) return nullptr;
    return zipOpen(archive.c_str(), APPEND_STATUS_ADDINZIP);
}

}  // namespace

bool isZipArchive(const std::string& path) {
    unzFile uf = unzOpen(path.c_str());
    if (!uf) return false;
    int r = unzGoToFirstFile(uf);
    bool ok = r == UNZ_OK || r == UNZ_END_OF_LIST_OF_FILE;
    while (ok && r == UNZ_OK) {
        r = unzGoToNextFile(uf);
        ok = r == UNZ_OK || r == UNZ_END_OF_LIST_OF_FILE;
    }
    unzClose(uf);
    return ok;
}

void zipInto(const std::string& source, const std::string& archive) {
    zipFile zf = openArchive(archive);
    if (!zf) return;
    std::vector<char> buffer(kChunk);
    if (openForReading(source))
        addFile(zf, source, text::latin1ToUtf8(text::fileNamePart(source)), buffer);
    else if (!source.empty() && isFolder(source))
        addFolder(zf, source, buffer);
    zipClose(zf, nullptr);
}

}  // namespace batkit::transform
