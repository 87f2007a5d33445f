// One zip entry's data: stored and deflated, whole (libdeflate) and
// streamed (zlib), against the declared size and CRC-32.
#include "transform/entry_inflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

using namespace batkit::transform;

namespace {

// Compresses to raw deflate data, the form a zip entry holds: the negative window bits leave out
// the zlib header and trailer. The buffer has deflateBound's size, so one deflate call with
// Z_FINISH can complete the stream, and total_out then gives the length to keep.
std::string deflated(const std::string& plain) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, plain.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

uint32_t crcOf(const std::string& s) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

struct Extracted {
    EntryOutcome outcome;
    std::string written;
};

// Runs extractEntryData on a compressed string in memory and collects what it writes. The reader
// serves the bytes in order, with its position in `at`; the two flags make every read or every
// write report failure.
Extracted run(const EntryData& entry, const std::string& compressed, bool readFails = false, bool writeFails = false) {
    Extracted r;
    size_t at = 0;
    r.outcome = extractEntryData(
        entry,
        [&](uint8_t* into, size_t size) {
            // A request past the end fails as a whole instead of giving fewer bytes. The "cut"
            // cases therefore declare the shortened compressed size, so that the damage shows in
            // the data and not as a failed read.
            if (readFails || at + size > compressed.size()) return false;
            compressed.copy(reinterpret_cast<char*>(into), size, at);
            at += size;
            return true;
        },
        [&](const uint8_t* data, size_t size) {
            if (writeFails) return false;
            r.written.append(reinterpret_cast<const char*>(data), size);
            return true;
        });
    return r;
}

}  // namespace

TEST(EntryInflate, OutcomesOfEveryPath) {
    std::string text;
    // The numbers repeat only after 1000 lines, since 7919 and 1000 share no factor, and the text
    // is the same in every run. The product stays far inside int: fewer than 21000 lines reach
    // 300000 bytes.
    for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of text\n";
    const std::string z = deflated(text);
    // Zeros beyond the whole-entry budget stream through zlib.
    const std::string zeros(kWholeEntryBudget + 3 * kEntryPiece + 5, '\0');
    const std::string zz = deflated(zeros);
    struct Case {
        const char* name;
        // In the rows below, the values are: deflated or stored, compressed size, unpacked size,
        // CRC-32.
        EntryData entry;
        std::string compressed;
        EntryOutcome outcome;
        // These come last with defaults so that only the rows about failing callbacks need to set
        // them.
        bool readFails = false, writeFails = false;
    };
    // Each bad row departs from a good one in a single respect, such as a size off by one or a CRC
    // with one bit flipped. The damaged stream is all 0xff bytes: its first three bits announce a
    // last block of type 3, which deflate reserves, so decoding fails at once. Bytes after a
    // complete stream are accepted when the compressed size covers them.
    const Case cases[] = {
        {"stored", {false, text.size(), text.size(), crcOf(text)}, text, EntryOutcome::Good},
        {"stored, other CRC", {false, text.size(), text.size(), crcOf(text) ^ 1}, text, EntryOutcome::BadData},
        {"stored, sizes differ", {false, text.size(), text.size() - 1, crcOf(text)}, text, EntryOutcome::BadData},
        {"stored, empty", {false, 0, 0, 0}, "", EntryOutcome::Good},
        {"whole", {true, z.size(), text.size(), crcOf(text)}, z, EntryOutcome::Good},
        {"whole, bytes after the stream", {true, z.size() + 3, text.size(), crcOf(text)}, z + "xyz",
         EntryOutcome::Good},
        {"whole, more than declared", {true, z.size(), text.size() - 1, crcOf(text)}, z, EntryOutcome::BadData},
        {"whole, less than declared", {true, z.size(), text.size() + 1, crcOf(text)}, z, EntryOutcome::BadData},
        {"whole, other CRC", {true, z.size(), text.size(), crcOf(text) + 1}, z, EntryOutcome::BadData},
        {"whole, cut", {true, z.size() / 2, text.size(), crcOf(text)}, z.substr(0, z.size() / 2),
         EntryOutcome::BadData},
        {"whole, damaged", {true, z.size(), text.size(), crcOf(text)}, std::string(z.size(), '\xff'),
         EntryOutcome::BadData},
        {"whole, read fails", {true, z.size(), text.size(), crcOf(text)}, z, EntryOutcome::ReadFailed, true},
        {"whole, write fails", {true, z.size(), text.size(), crcOf(text)}, z, EntryOutcome::WriteFailed, false,
         true},
        {"streamed", {true, zz.size(), zeros.size(), crcOf(zeros)}, zz, EntryOutcome::Good},
        {"streamed, less than declared", {true, zz.size(), zeros.size() + 1, crcOf(zeros)}, zz,
         EntryOutcome::BadData},
        {"streamed, more than declared", {true, zz.size(), zeros.size() - 1, crcOf(zeros)}, zz,
         EntryOutcome::BadData},
        {"streamed, cut", {true, zz.size() - 10, zeros.size(), crcOf(zeros)}, zz.substr(0, zz.size() - 10),
         EntryOutcome::BadData},
        // A huge declared size with little data streams: nothing near it is allocated.
        {"4 GiB declared", {true, z.size(), 4ull << 30, crcOf(text)}, z, EntryOutcome::BadData},
        {"streamed, write fails", {true, zz.size(), zeros.size(), crcOf(zeros)}, zz, EntryOutcome::WriteFailed,
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Extracted r = run(c.entry, c.compressed, c.readFails, c.writeFails);
        EXPECT_EQ(r.outcome, c.outcome);
        // Only a Good outcome has its output compared, and the declared size tells which text to
        // expect. Comparing inside EXPECT_TRUE keeps a mismatch from printing hundreds of
        // kilobytes.
        if (c.outcome == EntryOutcome::Good)
            EXPECT_TRUE(r.written == (c.entry.size == zeros.size() ? zeros : c.entry.size == 0 ? "" : text));
    }
}

// One checker for a run of entries: each outcome as extractEntryData's,
// whatever the entries before it left in its buffer.
TEST(EntryInflate, OneCheckerForManyEntries) {
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + " of text\n";
    const std::string small = text.substr(0, 1000);
    const std::string z = deflated(text), zs = deflated(small);
    struct Case {
        const char* name;
        EntryData entry;
        std::string compressed;
        EntryOutcome outcome;
    };
    const Case cases[] = {
        {"large", {true, z.size(), text.size(), crcOf(text)}, z, EntryOutcome::Good},
        {"small after it", {true, zs.size(), small.size(), crcOf(small)}, zs, EntryOutcome::Good},
        {"more than declared", {true, z.size(), text.size() - 1, crcOf(text)}, z, EntryOutcome::BadData},
        {"less than declared", {true, zs.size(), small.size() + 1, crcOf(small)}, zs, EntryOutcome::BadData},
        {"other CRC", {true, zs.size(), small.size(), crcOf(small) ^ 8}, zs, EntryOutcome::BadData},
        {"damaged", {true, z.size(), text.size(), crcOf(text)}, std::string(z.size(), '\x5a'), EntryOutcome::BadData},
        {"stored", {false, small.size(), small.size(), crcOf(small)}, small, EntryOutcome::Good},
        {"stored, other CRC", {false, small.size(), small.size(), crcOf(small) + 1}, small, EntryOutcome::BadData},
        {"stored, sizes differ", {false, small.size(), small.size() - 1, crcOf(small)}, small,
         EntryOutcome::BadData},
        {"beyond what it checks", {true, z.size(), EntryChecker::kLargest + 1, crcOf(text)}, z,
         EntryOutcome::ReadFailed},
        {"small again", {true, zs.size(), small.size(), crcOf(small)}, zs, EntryOutcome::Good},
    };
    EntryChecker checker;
    for (const Case& c : cases)
        EXPECT_EQ(checker.check(c.entry, reinterpret_cast<const uint8_t*>(c.compressed.data())), c.outcome) << c.name;
}
