#include <windows.h>

#include <unzip.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "text/paths.h"
#include "transform/zip_names.h"
#include "transform/zip_win.h"
#include "win32/handle.h"

namespace batkit::transform {

namespace {

constexpr unsigned kChunk = 102400;

bool isFolder(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void makeFolders(const std::string& path) {
    makeFolderPath(path, isFolder, [](const std::string& p) { CreateDirectoryA(p.c_str(), nullptr); });
}

std::string fullPath(const std::string& path) {
    std::vector<char> buf(32768);
    const DWORD n = GetFullPathNameA(path.c_str(), DWORD(buf.size()), buf.data(), nullptr);
    return n > 0 && n < buf.size() ? std::string(buf.data(), n) : std::string();
}

// The name rules already refuse ".." components; this also holds for any
// other form the platform's path normalisation would resolve outside the
// target (or onto the target itself).
bool staysBelow(const std::string& fullTarget, const std::string& path) {
    const std::string full = fullPath(path);
    return !fullTarget.empty() && full.size() > fullTarget.size() &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, full.data(), int(fullTarget.size()),
                          fullTarget.data(), int(fullTarget.size())) == CSTR_EQUAL;
}

// The entry's DOS time, taken as local time, as the file's modification
// time, and its stored attributes, both through the open handle (creation
// and access times stay as they are). An attribute value of 0 means a
// normal file, as for SetFileAttributes.
void restoreTimeAndAttributes(HANDLE file, const tm_unz& t, uint32_t attributes) {
    FILE_BASIC_INFO info{};
    SYSTEMTIME local{};
    local.wYear = WORD(t.tm_year);
    local.wMonth = WORD(t.tm_mon + 1);
    local.wDay = WORD(t.tm_mday);
    local.wHour = WORD(t.tm_hour);
    local.wMinute = WORD(t.tm_min);
    local.wSecond = WORD(t.tm_sec);
    SYSTEMTIME utc;
    FILETIME ft;
    if (TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) && SystemTimeToFileTime(&utc, &ft)) {
        info.LastWriteTime.LowPart = ft.dwLowDateTime;
        info.LastWriteTime.HighPart = LONG(ft.dwHighDateTime);
    }
    // Two calls, so that attribute bits the file system refuses (archives
    // from other systems keep their own mode bits there) cannot cost the time.
    SetFileInformationByHandle(file, FileBasicInfo, &info, sizeof info);
    FILE_BASIC_INFO attrs{};
    attrs.FileAttributes = attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(file, FileBasicInfo, &attrs, sizeof attrs);
}

// Copies the entry's data until its end or the first read error; what was
// read before an error stays in the file.
void copyEntry(unzFile uf, HANDLE file, std::vector<char>& buffer) {
    while (true) {
        const int got = unzReadCurrentFile(uf, buffer.data(), kChunk);
        if (got <= 0) return;
        DWORD written = 0;
        if (!WriteFile(file, buffer.data(), DWORD(got), &written, nullptr) || written != DWORD(got)) return;
    }
}

void extractFile(unzFile uf, const unz_file_info& info, const std::string& path, std::vector<char>& buffer) {
    if (unzOpenCurrentFile(uf) != UNZ_OK) return;
    makeFolders(text::pathPart(path));
    win32::FileHandle out(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A read-only file is left as it is. Checked here as well as by the open,
    // because a process with administrative rights on some platforms can
    // open such a file for writing anyway.
    const bool existed = out && GetLastError() == ERROR_ALREADY_EXISTS;
    const DWORD attributes = existed ? GetFileAttributesA(path.c_str()) : 0;
    if (!out || (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) ||
        (existed && !SetEndOfFile(out.get()))) {
        unzCloseCurrentFile(uf);
        return;
    }
    // Without a password the data of an encrypted entry is unreadable: the
    // file stays empty rather than receiving the cipher bytes.
    if ((info.flag & 1) == 0) copyEntry(uf, out.get(), buffer);
    restoreTimeAndAttributes(out.get(), info.tmu_date, info.external_fa);
    out.reset();
    unzCloseCurrentFile(uf);
}

}  // namespace

void unzipInto(const std::string& archive, const std::string& folder) {
    unzFile uf = unzOpen(archive.c_str());
    if (!uf) return;
    const std::string target = withTrailingBackslash(folder);
    const std::string fullTarget = withTrailingBackslash(fullPath(target));
    std::vector<char> buffer(kChunk);
    for (int r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf)) {
        unz_file_info info;
        char raw[kEntryNameLimit + 1] = {};
        if (unzGetCurrentFileInfo(uf, &info, raw, kEntryNameLimit, nullptr, 0, nullptr, 0) != UNZ_OK) continue;
        const std::string name =
            entryNameFromArchive(std::string_view(raw, std::min<size_t>(info.size_filename, kEntryNameLimit)));
        const EntryPlan plan = planEntry(target, name, info.uncompressed_size, info.external_fa);
        if (plan.kind == EntryPlan::Kind::Skip || !staysBelow(fullTarget, plan.path)) continue;
        if (plan.kind == EntryPlan::Kind::Folder) {
            // A folder's time cannot be set through a file handle; only its
            // attributes are restored.
            makeFolders(plan.path);
            SetFileAttributesA(plan.path.c_str(), info.external_fa);
            continue;
        }
        extractFile(uf, info, plan.path, buffer);
    }
    unzClose(uf);
}

}  // namespace batkit::transform
