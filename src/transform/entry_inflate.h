// The data of one zip entry, from its compressed bytes to its plain bytes:
// stored entries copied, deflated ones inflated, both checked against the
// entry's declared size and CRC-32. An entry whose compressed data and
// declared size together fit kWholeEntryBudget is read whole and inflated
// in one call by libdeflate (about twice zlib's speed); a larger one
// streams through zlib in pieces, so an entry of any size is extracted
// within a bounded amount of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct libdeflate_decompressor;

namespace batkit::transform {

inline constexpr uint64_t kWholeEntryBudget = 160u << 20;
inline constexpr size_t kEntryPiece = 1u << 20;  // each read and write of the streaming path

struct EntryData {
    bool deflated = false;        // else stored
    uint64_t compressedSize = 0;  // the bytes the reader hands out
    uint64_t size = 0;            // the declared size of the plain data
    uint32_t crc = 0;             // the declared CRC-32 of the plain data
};

// Reads the next size bytes of the entry's compressed data, in order;
// false when they cannot be read.
using EntryReader = std::function<bool(uint8_t* into, size_t size)>;
// Takes the next size bytes of plain data; false when they cannot be kept.
using EntryWriter = std::function<bool(const uint8_t* data, size_t size)>;

enum class EntryOutcome {
    Good,         // exactly the declared size, with the declared CRC-32
    BadData,      // damaged, cut, more or less than declared, or another CRC-32
    ReadFailed,   // the reader failed
    WriteFailed,  // the writer failed
};

// Plain data goes to write in pieces of up to kEntryPiece as it is
// produced (after a whole inflate, before its CRC-32 is known); on any
// outcome but Good, what was written must be thrown away. The memory it
// takes is at most the two sizes of a whole entry (together within
// kWholeEntryBudget), or a few pieces when streaming. A declared size is
// only a claim: one beyond the budget streams, whatever the data holds.
// With whole false the entry streams whatever its size (the caller's
// memory budget has no room for it).
EntryOutcome extractEntryData(const EntryData& entry, const EntryReader& read, const EntryWriter& write,
                              bool whole = true);

// Checks the data of entries held whole in memory against their declared
// sizes and CRC-32s, one entry after another, keeping nothing of the plain
// data: one decompressor and one buffer serve them all, where making them
// anew would cost a small entry more than inflating it.
class EntryChecker {
public:
    // Entries whose declared size is larger are not checked here.
    static constexpr uint64_t kLargest = 4u << 20;

    EntryChecker();
    ~EntryChecker();
    EntryChecker(const EntryChecker&) = delete;
    EntryChecker& operator=(const EntryChecker&) = delete;

    // Good or BadData; ReadFailed when the buffer or the decompressor cannot
    // be had or the size is beyond kLargest (the caller streams the entry
    // through extractEntryData instead).
    EntryOutcome check(const EntryData& entry, const uint8_t* compressed);

private:
    libdeflate_decompressor* decompressor_;
    std::vector<uint8_t> plain_;
};

}  // namespace batkit::transform

