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
    uint64_t start = 0;    // where the directory begins in the file: what lies before it stays
    uint64_t leading = 0;  // bytes in front of the archive that its offsets do not count
    std::vector<std::string> records;  // each directory record's bytes, in order
    std::string comment;               // the archive's comment, kept by a writer that adds to it
};

ArchiveDirectory readArchiveDirectory(uint64_t fileSize, const ArchiveReader& read);

}  // namespace batkit::transform
