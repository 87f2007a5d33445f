// File reading and writing shared by the commands that take or make files:
// paths for the wide-character API, inputs opened and read in pieces or
// whole, and outputs written into a temporary file that takes the output's
// place only when every piece went through, so no partial output is ever
// left behind. Every failure leaves its reason as the thread's last error:
// the system's, or one of the refusals of io/refusals.h.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "io/file_size.h"
#include "win32/handle.h"

namespace batkit::io {

// A heap block of n bytes that is not zero-filled first; nullptr when the
// memory is not available.
std::unique_ptr<uint8_t[]> allocateBytes(size_t n);

// The path for the wide-character file API: the single-byte text in the
// ANSI code page as UTF-16, made absolute with the \\?\ prefix when it is
// too long for the plain form (so it may exceed MAX_PATH).
std::wstring widePath(const std::string& path);
// The same for a path given in UTF-16 (as the command line passed it).
std::wstring widePath(const std::u16string& path);
// A single-byte path in the ANSI code page as UTF-16.
std::u16string fromAnsi(const std::string& path);

// A file's absolute path split into its folder (ending in a separator) and
// its name; nullopt when the path cannot be made absolute or names no file
// (it ends in a separator).
struct FolderAndName {
    std::wstring full, folder, name;
};
std::optional<FolderAndName> folderAndName(const std::u16string& path);
// An absolute wide path with the \\?\ prefix (\\?\UNC\ for a share),
// for names found while walking a tree, which may be longer than MAX_PATH
// or end in a dot or a space. Empty when the path cannot be made absolute.
std::wstring extendedPath(const std::wstring& path);

// Size of an existing file; nullopt for a missing path, a folder or a
// device.
std::optional<uint64_t> existingFileSize(const std::string& path);
std::optional<uint64_t> existingFileSize(const std::u16string& path);

// Opens an existing disk file for reading. Other processes may go on
// reading, writing and deleting it (a log file in use is read as it is).
// Devices, pipes and consoles are refused before anything is opened where
// the name shows them, and by the handle's type otherwise: an invalid
// handle, as for a missing file.
win32::FileHandle openForReading(const std::string& path);
win32::FileHandle openForReading(const std::u16string& path);
win32::FileHandle openForReading(const std::wstring& path);  // a path made for the wide API, no name rules

// Reads exactly size bytes; false on a read error or an early end.
bool readExactly(HANDLE file, uint8_t* data, size_t size);
// The same at offset, through the file pointer (which it leaves behind the
// bytes): under Wine a read at an offset given with the call waits for the
// server, a plain read does not.
bool readAt(HANDLE file, uint64_t offset, uint8_t* data, size_t size);

// Writes size bytes in pieces; false on a failed write or one that makes no
// progress.
bool writeAll(HANDLE file, const void* data, size_t size);

// What readWholeFile does with a file that ends before the size it had
// when the read began (another process cut it meanwhile).
enum class ShrunkFile { Keep, Fail };

// Reads a file just opened (its position at the start) to its end into out. false
// on a read error, a file larger than kMaxFileSize (never read at all) or
// too little memory to hold it; a file that shrinks while it is read gives
// the bytes that were there, or false with ShrunkFile::Fail.
bool readWholeFile(HANDLE file, std::string& out, ShrunkFile shrunk = ShrunkFile::Keep);

// Opens an input of 1 byte to kMaxFileSize for the streaming commands (it
// must be an existing file, not a folder); its size goes to size. An
// invalid handle otherwise.
win32::FileHandle openStreamableInput(const std::string& path, uint64_t& size);
win32::FileHandle openStreamableInput(const std::u16string& path, uint64_t& size);

// Size of an open file that the streaming commands take: 1 byte to
// kMaxFileSize; nullopt otherwise.
std::optional<uint64_t> streamableSize(HANDLE file);

// A target ReplacementFile refuses from the start: a device, a folder or
// a read-only file; true with the reason as the thread's last error. A
// command that must not start its work for such a target asks first.
bool refusedAsTarget(const std::u16string& target);

// Output written piece by piece into a temporary file in the target's
// folder; commit() puts it in place of the target (replacing an existing
// file) only when every write succeeded. Otherwise the temporary file is
// deleted and an existing target keeps its content. A target that is
// read-only, a folder or a device is refused: ok() is false from the start
// and nothing is created. readable opens the temporary file for reading
// too, for writers that read back what they wrote (the zip writer).
class ReplacementFile {
public:
    explicit ReplacementFile(const std::string& target, bool readable = false);
    explicit ReplacementFile(const std::u16string& target, bool readable = false);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool ok() const { return ok_; }
    bool write(const uint8_t* data, size_t size);
    // Why the first failed write failed (0 while none has).
    DWORD writeError() const { return writeError_; }
    // The temporary file, for writers that seek and read it themselves
    // (and then decide themselves whether to commit).
    HANDLE handle() const { return file_.get(); }
    // Closes the temporary file and moves it over the target; true on success.
    // A move that another program's open handle refuses (a reader that
    // shares deleting is no obstacle everywhere) is tried again for up to
    // retryMs.
    bool commit(unsigned retryMs = 0);

private:
    void discard();

    std::u16string target_;
    std::wstring wideTarget_;  // absolute
    std::wstring temp_;
    bool pending_ = false;     // the temporary file is marked for deletion
    win32::FileHandle file_;
    bool ok_ = false;
    bool committed_ = false;
    DWORD writeError_ = 0;  // why the first failed write failed
};

// True when both names lead to the same existing file (also through other
// links to it); the second is opened without any access for the check.
bool sameFile(HANDLE open, const std::string& path);
bool sameFile(HANDLE open, const std::u16string& path);

}  // namespace batkit::io
