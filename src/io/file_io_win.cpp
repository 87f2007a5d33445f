#include "io/file_io_win.h"

#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "io/device_names.h"
#include "io/refusals.h"
#include "win32/last_error.h"
#include "win32/wide_text.h"

namespace batkit::io {

namespace {

// Reads and writes go in pieces so that one call never asks for more than
// the system handles comfortably.
constexpr DWORD kPiece = 8u << 20;

// Reads into data until size bytes are in or the file ends; got says how
// many came. false on a read error.
bool readUpTo(HANDLE file, uint8_t* data, size_t size, size_t& got) {
    got = 0;
    while (got < size) {
        const size_t left = size - got;
        const DWORD want = left < kPiece ? static_cast<DWORD>(left) : kPiece;
        DWORD n = 0;
        if (!ReadFile(file, data + got, want, &n, nullptr)) return false;
        if (n == 0) break;
        got += n;
    }
    return true;
}

// The NT form of a full path (\??\C:\x, \??\UNC\server\share\x), which a
// rename through a handle takes.
std::wstring ntPath(const std::wstring& full) {
    if (full.rfind(L"\\\\?\\", 0) == 0) return L"\\??\\" + full.substr(4);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + full.substr(2);
    return L"\\??\\" + full;
}

// Gives the open file the name target (an NT path), replacing a file of
// that name; the same rename a move within one volume makes, through the
// handle the file was written with.
bool renameOver(HANDLE file, const std::wstring& target) {
    const DWORD nameBytes = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = nameBytes;
    std::memcpy(info->FileName, target.data(), nameBytes);
    return SetFileInformationByHandle(file, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

// A refusal of the file layer's own: value, with the reason as the
// thread's last error.
template <typename T>
T refuse(DWORD reason, T value) {
    SetLastError(reason);
    return value;
}

// A name the file layer opens at all: not empty, no device.
bool nameAllowed(const std::u16string& path) {
    if (path.empty()) return refuse(kRefusedNoName, false);
    if (isDevicePath(path)) return refuse(kRefusedDevice, false);
    return true;
}

bool isFolder(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::unique_ptr<uint8_t[]> allocateBytes(size_t n) {
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[n == 0 ? 1 : n]);
}

std::wstring extendedPath(const std::wstring& path) {
    if (path.empty()) return {};
    if (path.rfind(L"\\\\?\\", 0) == 0) return path;
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) return {};
    std::wstring full(need, L'\0');
    const DWORD len = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    if (len == 0 || len >= need) return {};
    full.resize(len);
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) return full;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::u16string fromAnsi(const std::string& path) { return win32::asUtf16(win32::toWide(path, CP_ACP)); }

std::wstring widePath(const std::string& path) { return widePath(fromAnsi(path)); }

std::wstring widePath(const std::u16string& path) {
    const std::wstring wide = win32::asWide(path);
    if (wide.empty()) return {};
    // Short paths keep their plain form, with the system's usual reading of
    // trailing dots and spaces; only a path near MAX_PATH needs the prefix.
    if (wide.size() < MAX_PATH - 12) return wide;
    const std::wstring extended = extendedPath(wide);
    return extended.empty() ? wide : extended;
}

std::optional<uint64_t> existingFileSize(const std::string& path) { return existingFileSize(fromAnsi(path)); }

std::optional<uint64_t> existingFileSize(const std::u16string& path) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!nameAllowed(path) || !GetFileAttributesExW(widePath(path).c_str(), GetFileExInfoStandard, &info))
        return std::nullopt;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return refuse<std::nullopt_t>(kRefusedFolder, std::nullopt);
    return (uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
}

win32::FileHandle openForReading(const std::wstring& path) {
    if (path.empty()) return refuse(kRefusedNoName, win32::FileHandle());
    win32::FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                       nullptr));
    // A name that hides a device (a link to one, a mapped drive letter)
    // shows it in the handle's type: only disk files are read.
    if (file && GetFileType(file.get()) != FILE_TYPE_DISK) {
        file.reset();
        SetLastError(kRefusedDevice);
    } else if (!file && GetLastError() == ERROR_ACCESS_DENIED && isFolder(path)) {
        SetLastError(kRefusedFolder);
    }
    return file;
}

win32::FileHandle openForReading(const std::string& path) { return openForReading(fromAnsi(path)); }

win32::FileHandle openForReading(const std::u16string& path) {
    if (!nameAllowed(path)) return win32::FileHandle();
    return openForReading(widePath(path));
}

bool writeAll(HANDLE file, const void* data, size_t size) {
    auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const DWORD want = size < kPiece ? static_cast<DWORD>(size) : kPiece;
        DWORD put = 0;
        if (!WriteFile(file, bytes, want, &put, nullptr)) return false;
        if (put == 0) return refuse(ERROR_WRITE_FAULT, false);
        bytes += put;
        size -= put;
    }
    return true;
}

bool readWholeFile(HANDLE file, std::string& out, ShrunkFile shrunk) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return false;
    if (size.QuadPart < 0 || static_cast<uint64_t>(size.QuadPart) > kMaxFileSize)
        return refuse(kRefusedTooLarge, false);
    try {
        out.resize(static_cast<size_t>(size.QuadPart));
    } catch (const std::exception&) {
        return refuse(ERROR_NOT_ENOUGH_MEMORY, false);
    }
    size_t have = 0;  // less than the size when the file shrank meanwhile
    if (!readUpTo(file, reinterpret_cast<uint8_t*>(out.data()), out.size(), have)) return false;
    if (have < out.size() && shrunk == ShrunkFile::Fail) return refuse(ERROR_HANDLE_EOF, false);
    out.resize(have);
    return true;
}

bool readExactly(HANDLE file, uint8_t* data, size_t size) {
    size_t got = 0;
    return readUpTo(file, data, size, got) && got == size;
}

bool readAt(HANDLE file, uint64_t offset, uint8_t* data, size_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && readExactly(file, data, size);
}

win32::FileHandle openStreamableInput(const std::string& path, uint64_t& size) {
    return openStreamableInput(fromAnsi(path), size);
}

win32::FileHandle openStreamableInput(const std::u16string& path, uint64_t& size) {
    const auto listed = existingFileSize(path);
    if (!listed) return win32::FileHandle();
    if (*listed == 0) return refuse(kRefusedEmpty, win32::FileHandle());
    win32::FileHandle file = openForReading(path);
    if (!file) return file;
    const auto open = streamableSize(file.get());
    if (!open) return win32::FileHandle();
    size = *open;
    return file;
}

std::optional<uint64_t> streamableSize(HANDLE file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) return std::nullopt;
    if (size.QuadPart <= 0) return refuse<std::nullopt_t>(kRefusedEmpty, std::nullopt);
    if (static_cast<uint64_t>(size.QuadPart) > kMaxFileSize) return refuse<std::nullopt_t>(kRefusedTooLarge, std::nullopt);
    return static_cast<uint64_t>(size.QuadPart);
}

// (The final move would replace a read-only file on some systems and
// fail on others; it is refused everywhere.)
bool refusedAsTarget(const std::u16string& target) {
    if (isDevicePath(target)) return refuse(kRefusedDevice, true);
    const DWORD a = GetFileAttributesW(widePath(target).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return refuse(kRefusedFolder, true);
    if (a & FILE_ATTRIBUTE_READONLY) return refuse(kRefusedReadOnly, true);
    return false;
}

ReplacementFile::ReplacementFile(const std::string& target, bool readable)
    : ReplacementFile(fromAnsi(target), readable) {}

std::optional<FolderAndName> folderAndName(const std::u16string& path) {
    const std::wstring wide = widePath(path);
    if (wide.empty()) return std::nullopt;
    const DWORD need = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (need == 0) return std::nullopt;
    std::wstring full(need, L'\0');
    wchar_t* name = nullptr;
    const DWORD len = GetFullPathNameW(wide.c_str(), need, full.data(), &name);
    if (len == 0 || len >= need || name == nullptr || *name == L'\0') return std::nullopt;
    const size_t at = static_cast<size_t>(name - full.data());
    full.resize(len);
    return FolderAndName{full, full.substr(0, at), full.substr(at)};
}

ReplacementFile::ReplacementFile(const std::u16string& target, bool readable) : target_(target) {
    if (target.empty()) {
        SetLastError(kRefusedNoName);
        return;
    }
    if (refusedAsTarget(target)) return;
    // The temporary file goes into the target's folder, so the final move
    // stays on one volume and never copies.
    const std::optional<FolderAndName> parts = folderAndName(target);
    if (!parts) {
        SetLastError(ERROR_INVALID_NAME);
        return;
    }
    const std::wstring& folder = parts->folder;
    wideTarget_ = parts->full;
    // A fresh name bkXXXXXXXX.tmp; a name that is taken (or held by a file
    // about to vanish) moves on to the next.
    DWORD seed = GetTickCount() * 2654435761u ^ (GetCurrentProcessId() << 12);
    const DWORD access = (readable ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE) | DELETE;
    for (int attempt = 0; attempt < 100 && !file_; ++attempt, seed = seed * 1103515245u + 12345u) {
        wchar_t hex[9];
        for (int i = 0; i < 8; ++i) hex[i] = L"0123456789ABCDEF"[(seed >> (28 - 4 * i)) & 15];
        hex[8] = L'\0';
        const std::wstring temp = folder + L"bk" + hex + L".tmp";
        file_.reset(CreateFileW(temp.c_str(), access, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file_) {
            temp_ = temp;
            break;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED &&
            error != ERROR_SHARING_VIOLATION)
            return;  // no such folder, no right to create files there
    }
    if (!file_) return;
    // Until commit() the file is marked for deletion: a run that is ended
    // from outside, or fails, leaves nothing behind.
    FILE_DISPOSITION_INFO gone{TRUE};
    pending_ = SetFileInformationByHandle(file_.get(), FileDispositionInfo, &gone, sizeof gone);
    ok_ = true;
}

ReplacementFile::~ReplacementFile() {
    if (!committed_) discard();
}

void ReplacementFile::discard() {
    const win32::LastErrorKept failure;  // the reason the caller reads, not the clean-up's
    file_.reset();
    if (!temp_.empty()) DeleteFileW(temp_.c_str());
    temp_.clear();
    ok_ = false;
}

bool ReplacementFile::write(const uint8_t* data, size_t size) {
    if (ok_) ok_ = writeAll(file_.get(), data, size);
    else SetLastError(writeError_);
    if (!ok_ && writeError_ == 0) writeError_ = GetLastError();
    return ok_;
}

bool ReplacementFile::commit(unsigned retryMs) {
    if (!ok_) return refuse(writeError_ != 0 ? writeError_ : static_cast<DWORD>(ERROR_WRITE_FAULT), false);
    if (refusedAsTarget(target_)) {
        discard();
        return false;
    }
    // The file takes the target's place through the handle it was written
    // with, and is unmarked for deletion only for that one call: a run
    // ended from outside at any other moment leaves no temporary file.
    const std::wstring target = ntPath(wideTarget_);
    FILE_DISPOSITION_INFO keep{FALSE}, gone{TRUE};
    const ULONGLONG deadline = GetTickCount64() + retryMs;
    for (;;) {
        if (pending_ && !SetFileInformationByHandle(file_.get(), FileDispositionInfo, &keep, sizeof keep)) {
            discard();
            return false;
        }
        if (renameOver(file_.get(), target)) break;
        const DWORD error = GetLastError();
        if (pending_) SetFileInformationByHandle(file_.get(), FileDispositionInfo, &gone, sizeof gone);
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || GetTickCount64() >= deadline ||
            refusedAsTarget(target_)) {
            SetLastError(error);
            discard();
            return false;
        }
        Sleep(10);
    }
    committed_ = true;
    file_.reset();
    return true;
}

bool sameFile(HANDLE open, const std::string& path) { return sameFile(open, fromAnsi(path)); }

bool sameFile(HANDLE open, const std::u16string& path) {
    if (path.empty()) return false;
    const win32::FileHandle other(CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!other) return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    if (!GetFileInformationByHandle(open, &a) || !GetFileInformationByHandle(other.get(), &b)) return false;
    return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace batkit::io
