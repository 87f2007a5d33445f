// The preference document tied to its file on Win32: opening with the three
// attempts (read-write, else read-only), one read into one buffer, and the
// write-back from offset 0 that also cuts the file at its new end.
#pragma once

#include <cstddef>
#include <string>

#include "system/preference_document.h"
#include "win32/handle.h"

namespace batkit::system {

struct PreferenceFile {
    std::string path;
    win32::FileHandle file;  // invalid when nothing is open
    bool readOnly = false;   // opened for reading only: never written back
    PreferenceDocument doc;

    PreferenceFile() = default;
    PreferenceFile(const PreferenceFile&) = delete;
    PreferenceFile& operator=(const PreferenceFile&) = delete;
    ~PreferenceFile();
};

// How long a read-write open keeps retrying while another process holds
// the file open for writing.
inline constexpr unsigned kHeldFileWaitMs = 3000;

// The write-back hands the new text to the file in pieces of this size; a
// smaller file goes out in one write.
inline constexpr size_t kWritePieceBytes = 4u << 20;

// True when path names a file that can be opened for reading.
bool canOpenForReading(const std::string& path);

// Closes what f holds, then opens path read-write (sharing reads), else
// read-only (sharing reads), else read-only (sharing reads and writes), and
// parses it. With waitForWriters a read-write open that fails only because
// another process has the file open is retried for up to kHeldFileWaitMs
// first, so that two writers at the same moment do not lose a value.
bool openPreferenceFile(PreferenceFile& f, const std::string& path, bool waitForWriters);

// Closes what f holds, then creates path empty for reading and writing.
// When the file has appeared meanwhile it is opened as it is instead (as
// openPreferenceFile with waiting), so a concurrent writer's content stays.
bool createPreferenceFile(PreferenceFile& f, const std::string& path);

// Writes the document back when it was changed and is writable, then closes
// the file and forgets the document. When the new text cannot be made or
// the file cannot grow to hold it, the file keeps its bytes.
void closePreferenceFile(PreferenceFile& f);

}  // namespace batkit::system
