// The zip records /zip writes: read back by the archive reader of /unzip,
// with the zip64 fields exactly where a value does not fit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/archive_bytes.h"
#include "transform/zip/unzip_layout.h"
#include "transform/zip/zip_format.h"

using namespace batkit::transform;
using testdata::memoryReader;

namespace {

uint64_t le(const std::string& s, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(s[at + i]);
    return v;
}

ZipRecord record(const std::string& name, const std::string& data, uint64_t offset) {
    ZipRecord r;
    r.name = name;
    r.method = kMethodStored;
    r.size = r.compressedSize = data.size();
    r.localOffset = offset;
    return r;
}

// An archive of stored entries behind lead, offsets from the file's start.
std::string archive(const std::string& lead, const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out = lead, central;
    for (const auto& [name, data] : entries) {
        const ZipRecord r = record(name, data, out.size());
        out += localHeader(r) + data;
        central += centralRecord(r);
    }
    const uint64_t at = out.size();
    return out + central + directoryEnd(entries.size(), at, central.size());
}

}  // namespace

TEST(ZipFormat, RecordsReadBackWithZip64FieldsOnlyWhereNeeded) {
    struct Case {
        uint64_t size, compressed, offset;
        bool zip64Sizes;
        size_t zip64Values;  // 8-byte values in the central zip64 field
    };
    const Case cases[] = {
        {5, 3, 100, false, 0},
        {0xFFFFFFFEull, 0x10, 0, false, 0},
        {0xFFFFFFFFull, 0x10, 0, false, 1},  // the marker value itself goes in the field
        {5ull << 30, 5ull << 30, 0, false, 2},
        {10, 10, 6ull << 30, false, 1},
        {10, 10, 6ull << 30, true, 3},
    };
    for (const Case& c : cases) {
        ZipRecord r;
        r.name = "dir/name.bin";
        r.size = c.size, r.compressedSize = c.compressed, r.localOffset = c.offset, r.zip64Sizes = c.zip64Sizes;
        r.crc = 0xDEADBEEF;
        r.externalAttributes = 0x21;
        r.extra = unicodePathField(r.name, r.name);
        const std::string central = centralRecord(r);
        EXPECT_EQ(central.size(), 46 + r.name.size() + r.extra.size() + (c.zip64Values ? 4 + 8 * c.zip64Values : 0));
        EXPECT_EQ(le(central, 6, 2), c.zip64Values ? 45u : 20u);
        const auto back = parseCentralRecord(central);
        ASSERT_TRUE(back) << c.size;
        EXPECT_EQ(back->size, c.size);
        EXPECT_EQ(back->compressedSize, c.compressed);
        EXPECT_EQ(back->localOffset, c.offset);
        EXPECT_EQ(back->extra, r.extra);  // the zip64 field taken out, the others kept
        EXPECT_EQ(back->crc, r.crc);
        EXPECT_EQ(back->externalAttributes, 0x21u);
        EXPECT_EQ(centralRecord(*back), central);

        // The local header keeps its length when the sizes become known.
        ZipRecord before = r;
        before.size = before.compressedSize = before.crc = 0;
        EXPECT_EQ(localHeader(before).size(), localHeader(r).size());
        EXPECT_EQ(le(localHeader(r), 18, 4), c.zip64Sizes ? 0xFFFFFFFFu : uint32_t(c.compressed));
    }
    EXPECT_FALSE(parseCentralRecord(std::string(46, 'x')));
    ZipRecord r;
    r.name = "x";
    EXPECT_FALSE(parseCentralRecord(centralRecord(r).substr(0, 46)));
}

TEST(ZipFormat, ArchivesReadBackAlsoBehindLeadingBytesAndWithZip64Ends) {
    const std::string lead = "MZ a program in front";
    const std::string zip = archive(lead, {{"a.txt", "alpha"}, {"sub/", ""}, {"sub/b.txt", "beta"}});
    const ArchiveLayout layout = readArchiveLayout(zip.size(), memoryReader(zip));
    ASSERT_TRUE(layout.found);
    EXPECT_FALSE(layout.overlapping);
    ASSERT_EQ(layout.entries.size(), 3u);
    EXPECT_EQ(layout.entries[0].localStart, lead.size());  // offsets from the start of the file
    EXPECT_EQ(zip.substr(layout.entries[2].dataStart, 4), "beta");
    const ArchiveDirectory dir = readArchiveDirectory(zip.size(), memoryReader(zip));
    ASSERT_TRUE(dir.valid);
    EXPECT_EQ(dir.leading, 0u);
    ASSERT_EQ(dir.records.size(), 3u);
    EXPECT_EQ(parseCentralRecord(dir.records[1])->name, "sub/");
    EXPECT_EQ(dir.start, layout.directoryStart);

    // Offsets counted from the archive's own start, as a plain
    // concatenation leaves them: the reader finds the shift.
    const std::string shifted = lead + archive("", {{"a.txt", "alpha"}});
    const ArchiveDirectory moved = readArchiveDirectory(shifted.size(), memoryReader(shifted));
    ASSERT_TRUE(moved.valid);
    EXPECT_EQ(moved.leading, lead.size());

    // 70,000 entries need the zip64 end record; the count field says 0xFFFF.
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 70000; ++i) many.push_back({"f" + std::to_string(i), ""});
    const std::string big = archive("", many);
    const ArchiveLayout bigLayout = readArchiveLayout(big.size(), memoryReader(big));
    EXPECT_EQ(bigLayout.entries.size(), 70000u);
    EXPECT_EQ(le(big, big.size() - 22 + 10, 2), 0xFFFFu);
    EXPECT_EQ(readArchiveDirectory(big.size(), memoryReader(big)).records.size(), 70000u);

    // The archive's comment is read back for a writer to keep.
    std::string commented = zip.substr(0, zip.size() - 22) + directoryEnd(3, layout.directoryStart,
                                                                          zip.size() - 22 - layout.directoryStart, "note");
    EXPECT_EQ(readArchiveDirectory(commented.size(), memoryReader(commented)).comment, "note");

    // No entries, or a damaged record: no archive to add to.
    const std::string empty = directoryEnd(0, 0, 0);
    EXPECT_EQ(empty.size(), 22u);
    EXPECT_FALSE(readArchiveDirectory(empty.size(), memoryReader(empty)).valid);
    std::string damaged = zip;
    damaged[layout.directoryStart + centralRecord(record("a.txt", "alpha", 0)).size()] = 'X';
    EXPECT_FALSE(readArchiveDirectory(damaged.size(), memoryReader(damaged)).valid);
}

TEST(ZipFormat, UnicodePathFieldCountsOnlyForItsOwnName) {
    const std::string stored = "??.txt", wide = "\xE4\xB8\xAD\xE6\x96\x87.txt";
    const std::string other = std::string("\x0A\x00\x04\x00zzzz", 8);  // another field before it
    const std::string extra = other + unicodePathField(stored, wide);
    EXPECT_EQ(unicodePathOf(extra, stored), wide);
    EXPECT_EQ(unicodePathOf(extra, "xx.txt"), std::nullopt);  // written for another name
    EXPECT_EQ(unicodePathOf(other, stored), std::nullopt);
    EXPECT_EQ(unicodePathOf(extra.substr(0, extra.size() - 1), stored), std::nullopt);  // cut short
}
