// Entry names and paths of the zip commands, purely on text: the names
// /zip gives its entries, how /unzip turns an entry name into a path below
// its target folder (and which names it refuses), and the folder creation
// rule, with the file system reached only through callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace batkit::transform {

// Longest entry name /unzip reads; longer names are cut to this many bytes.
inline constexpr size_t kEntryNameLimit = 260;

// The folder text with one "\" appended unless it already ends with one.
std::string withTrailingBackslash(std::string_view folder);

// The archive name of a file found below base: the full path with the
// leading base removed (only when it really starts with base), converted to
// UTF-8 byte by byte.
std::string entryNameBelow(std::string_view fullPath, std::string_view base);

// The bytes /zip stores for an entry name found on disk: the UTF-16 name
// (components separated by "\") as UTF-8. An unpaired surrogate, which a
// Windows name may hold, becomes U+FFFD. ASCII and Latin-1 letters give
// the same bytes as entryNameBelow.
std::string entryNameFromWide(std::u16string_view name);

// Whether an entry name needs the UTF-8 flag (general-purpose bit 11): set
// whenever a name byte is above 0x7F, so other tools read it as UTF-8
// rather than in their OEM code page.
bool needsUtf8Flag(std::string_view nameBytes);
inline constexpr unsigned kUtf8NameFlag = 0x0800;

// The entry name as /unzip reads it: the stored bytes cut to the name
// limit and at the first zero byte, then converted from UTF-8.
std::string entryNameFromArchive(std::string_view storedBytes);

// True when a component of the "\"-separated name is exactly "..".
bool hasParentComponent(std::string_view name);

// What /unzip does with one entry.
struct EntryPlan {
    enum class Kind { Skip, Folder, File };
    Kind kind = Kind::Skip;
    std::string path;  // target + name, every "/" turned into "\"
};

// target must already end with "\". A folder entry is an entry without data
// whose name ends with "\" or whose attributes carry the folder bit 0x10.
EntryPlan planEntry(std::string_view target, std::string_view name, uint64_t uncompressedSize,
                    uint32_t externalAttributes);

// Creates folder p and every missing folder above it, top down. Nothing is
// created for an empty or very short text ("C:", "\"), for an existing
// folder or for a text without a separator. Failures are not reported.
void makeFolderPath(std::string p, const std::function<bool(const std::string&)>& isFolder,
                    const std::function<void(const std::string&)>& createFolder);

// A local time as the zip date fields want it (month 1-12, full year).
struct ZipTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// Clamps a time to the range the DOS date of a zip entry can hold:
// anything before 1980 becomes 1980-01-01 00:00:00, anything after 2107
// becomes 2107-12-31 23:59:58.
ZipTime clampToZipRange(ZipTime t);

}  // namespace batkit::transform
