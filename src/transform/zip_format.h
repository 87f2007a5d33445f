// The records of a zip archive as /zip writes them, purely on bytes: the
// local header in front of each entry's data, the entry's record in the
// central directory and the end records, with the zip64 fields wherever a
// size, an offset or the number of entries does not fit the classic ones.
// The writer in zip_win.cpp puts them into the file; the records of an
// archive that is added to are read back and, where their offsets must
// change, written again with the same rules.
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace batkit::transform {

// A 32-bit size or offset field that holds this value has its real value
// in the zip64 extra field; a 16-bit count the same with 0xFFFF.
inline constexpr uint64_t kZip64Marker = 0xFFFFFFFF;

// The signatures that begin each record.
inline constexpr uint32_t kLocalSignature = 0x04034b50;
inline constexpr uint32_t kCentralSignature = 0x02014b50;
inline constexpr uint32_t kEndSignature = 0x06054b50;
inline constexpr uint32_t kZip64EndSignature = 0x06064b50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064b50;

// The longest name and extra field a header's 16-bit lengths can give.
inline constexpr size_t kMaxNameBytes = 0xFFFF;

// The general-purpose flag bit that marks an entry name as UTF-8.
inline constexpr uint16_t kUtf8NameFlag = 0x0800;

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;

// "Version made by" and "needed to extract": the MS-DOS host (0), whose
// attribute byte every reader maps to folders and read-only files, and
// format 2.0, or 4.5 for an entry with zip64 fields.
inline constexpr uint16_t kVersionPlain = 20;
inline constexpr uint16_t kVersionZip64 = 45;

// The extra field that carries an entry name in UTF-8 beside the stored one,
// for readers that ignore the UTF-8 flag.
inline constexpr uint16_t kUnicodePathField = 0x7075;
inline constexpr uint16_t kZip64Field = 0x0001;

// One entry as the central directory describes it.
struct ZipRecord {
    std::string name;  // the stored name bytes
    uint16_t versionMadeBy = kVersionPlain;
    uint16_t versionNeeded = kVersionPlain;
    uint16_t flags = 0;
    uint16_t method = kMethodDeflated;
    uint16_t dosTime = 0, dosDate = 0;
    uint32_t crc = 0;
    uint64_t compressedSize = 0, size = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint64_t localOffset = 0;  // from the start of the file
    std::string extra;         // the extra fields other than the zip64 one
    std::string comment;
    // Both sizes go in the zip64 field (in the local header too), whatever
    // their values: decided before the data is written, for an entry that
    // may reach 4 GiB.
    bool zip64Sizes = false;
};

// The local header: 30 bytes, the name, the zip64 field when zip64Sizes
// holds (both sizes, as the local header must give them), the other extra
// fields. Its length does not depend on the CRC-32 and sizes, so it can be
// written before the data and again over itself when they are known.
std::string localHeader(const ZipRecord& record);

// The central directory record. The zip64 field holds, in this order, the
// size, the compressed size and the offset that do not fit 32 bits (both
// sizes when zip64Sizes holds).
std::string centralRecord(const ZipRecord& record);

// A central directory record read back, the zip64 values in their fields
// and the zip64 extra field taken out of extra; nullopt when the bytes are
// no whole record.
std::optional<ZipRecord> parseCentralRecord(std::string_view bytes);

// What follows the central directory: the end record, preceded by the zip64
// end record and its locator when the count, size or offset needs them.
// directoryOffset is where the directory begins in the file; the archive's
// comment (at most 65,535 bytes) ends it.
std::string directoryEnd(uint64_t entries, uint64_t directoryOffset, uint64_t directorySize,
                         std::string_view comment = {});

// The Unicode Path extra field: version 1, the CRC-32 of the stored name,
// the name in UTF-8.
std::string unicodePathField(std::string_view storedName, std::string_view utf8Name);

// The UTF-8 name of a Unicode Path field in extra that belongs to
// storedName (its CRC-32 is that of the stored name, as a field written
// for another name or left behind by a renaming tool is not); nullopt when
// there is none.
std::optional<std::string> unicodePathOf(std::string_view extra, std::string_view storedName);

}  // namespace batkit::transform
