// Where the parts of a zip archive lie, purely on bytes read through a
// callback: the central directory, and for every directory record the
// local header and the data it points at. /unzip refuses an archive whose
// entries share or overlap bytes (many records on one piece of data, a
// header inside another entry's data, data that runs into the directory)
// before it writes anything, and extracts only entries whose data it found
// here. The directory is located as minizip locates it, also behind
// leading bytes and in the zip64 form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "transform/zip/zip_format.h"

namespace batkit::transform {

// Reads size bytes at offset into out; false when they are not all there.
using ArchiveReader = std::function<bool(uint64_t offset, uint8_t* out, size_t size)>;

struct EntrySpan {
    uint64_t localStart = 0;  // the local header, absolute in the file
    uint64_t dataStart = 0;   // the first byte of the entry's data
    uint64_t dataSize = 0;    // the compressed size of the directory record
};

struct ArchiveLayout {
    bool found = false;        // an end-of-directory record was found
    bool overlapping = false;  // two entries, or an entry and the directory, share bytes
    uint64_t directoryStart = 0;
    // The entries whose local header could be read, in directory order.
    std::vector<EntrySpan> entries;
};

ArchiveLayout readArchiveLayout(uint64_t fileSize, const ArchiveReader& read);

// The central directory of an archive that /zip adds entries to.
struct ArchiveDirectory {
    // A zip archive with at least one entry whose directory records all
    // read whole; anything else is taken as bytes to write an archive behind.
    bool valid = false;
    // Not valid, although its end record and the bounds of its directory
    // read: a directory record is cut or has no signature.
    bool damaged = false;
    uint64_t start = 0;    // where the directory begins in the file: what lies before it stays
    uint64_t leading = 0;  // bytes in front of the archive that its offsets do not count
    std::vector<std::string> records;  // each directory record's bytes, in order
    std::string comment;               // the archive's comment, kept by a writer that adds to it
};

ArchiveDirectory readArchiveDirectory(uint64_t fileSize, const ArchiveReader& read);

// Every entry of an archive that is copied into a new one as it stands,
// checked without inflating anything: each directory record is whole, its
// local header lies where the record says and agrees with it (the same
// name, method, encryption and data descriptor flags; the CRC-32 and sizes,
// zip64 ones included, in the header or, for an entry written with a data
// descriptor, in the descriptor behind the data), stored data that is not
// encrypted is as large as the entry, and no two entries share a byte nor
// reach into the directory.
struct StoredEntry {
    ZipRecord record;        // localOffset counts from the start of the file
    uint64_t start = 0;      // the local header
    uint64_t dataStart = 0;  // the compressed data
    uint64_t end = 0;        // past the data and its descriptor
};

struct ArchiveEntries {
    // A zip archive with at least one entry, as readArchiveDirectory finds
    // one; false for any other file, whose bytes a writer keeps in front.
    bool archive = false;
    // Why the archive is damaged (empty when it is not): what is wrong, and
    // the entry it is wrong with (npos for the directory itself).
    std::string damage;
    size_t damagedEntry = static_cast<size_t>(-1);
    uint64_t prefix = 0;  // the bytes in front of the first entry, which stay
    std::vector<StoredEntry> entries;  // in directory order
    std::string comment;
};

ArchiveEntries readArchiveEntries(uint64_t fileSize, const ArchiveReader& read);

}  // namespace batkit::transform
