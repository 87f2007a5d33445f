#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/archive_bytes.h"
#include "transform/zip/unzip_layout.h"

using namespace batkit::transform;

namespace {

constexpr auto put = testdata::putLe;

struct Item {
    std::string name, data;
    // Such an item writes no local header or data of its own; its directory record takes the
    // offset and data size of the item named here.
    int sharesLocalOf = -1;     // points at an earlier item's local header
    uint64_t extraSize = 0;     // added to the declared compressed size
    // The sentinel is -1 because 0 is a real offset, that of the first local header.
    int64_t localOffset = -1;   // a fixed local offset instead of the real one
};

// An archive of stored entries; zip64 puts the sizes and offsets into the
// zip64 extra field and the zip64 end records. leading bytes come first.
std::string build(const std::vector<Item>& items, bool zip64 = false, const std::string& leading = "") {
    std::string z;
    std::vector<uint64_t> offsets;
    for (const Item& it : items) {
        if (it.sharesLocalOf >= 0) {
            // Reads an entry already pushed, so the index must point backwards.
            offsets.push_back(offsets[size_t(it.sharesLocalOf)]);
            continue;
        }
        offsets.push_back(z.size());
        // The fields of this line and the next add up to the fixed 30 bytes of a local header; the
        // tests rely on that number. The checksum stays 0.
        put(z, 0x04034b50, 4), put(z, 20, 2), put(z, 0, 2), put(z, 0, 2), put(z, 0, 4), put(z, 0, 4);
        put(z, it.data.size(), 4), put(z, it.data.size(), 4), put(z, it.name.size(), 2), put(z, 0, 2);
        z += it.name + it.data;
    }
    const uint64_t cd = z.size();
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        const Item& d = it.sharesLocalOf >= 0 ? items[size_t(it.sharesLocalOf)] : it;
        const uint64_t size = d.data.size() + it.extraSize;
        const uint64_t offset = it.localOffset >= 0 ? uint64_t(it.localOffset) : offsets[i];
        put(z, 0x02014b50, 4), put(z, 20, 2), put(z, 20, 2), put(z, 0, 2), put(z, 0, 2), put(z, 0, 4), put(z, 0, 4);
        // In zip64 form the 32-bit fields hold 0xffffffff, which tells a reader to take the value
        // from the extra field.
        put(z, zip64 ? 0xffffffff : size, 4), put(z, zip64 ? 0xffffffff : size, 4);
        // The extra field is 28 bytes: a 2-byte id, a 2-byte length and three 8-byte values.
        put(z, it.name.size(), 2), put(z, zip64 ? 28 : 0, 2), put(z, 0, 2), put(z, 0, 2), put(z, 0, 2);
        put(z, 0, 4), put(z, zip64 ? 0xffffffff : offset, 4);
        z += it.name;
        if (zip64) put(z, 1, 2), put(z, 24, 2), put(z, size, 8), put(z, size, 8), put(z, offset, 8);
    }
    const uint64_t cdSize = z.size() - cd;
    if (zip64) {
        const uint64_t at = z.size();
        // 44 counts the bytes of the record after this length field: 2 + 2 + 4 + 4 and four 8-byte
        // values.
        put(z, 0x06064b50, 4), put(z, 44, 8), put(z, 45, 2), put(z, 45, 2), put(z, 0, 4), put(z, 0, 4);
        put(z, items.size(), 8), put(z, items.size(), 8), put(z, cdSize, 8), put(z, cd, 8);
        // Only this position includes the leading bytes. The directory and local offsets are
        // written without them, so the reader has to work out the shift itself.
        put(z, 0x07064b50, 4), put(z, 0, 4), put(z, at + leading.size(), 8), put(z, 1, 4);
    }
    put(z, 0x06054b50, 4), put(z, 0, 2), put(z, 0, 2);
    put(z, zip64 ? 0xffff : items.size(), 2), put(z, zip64 ? 0xffff : items.size(), 2);
    put(z, zip64 ? 0xffffffff : cdSize, 4), put(z, zip64 ? 0xffffffff : cd, 4), put(z, 0, 2);
    return leading + z;
}

ArchiveLayout layoutOf(const std::string& bytes) {
    return readArchiveLayout(bytes.size(), testdata::memoryReader(bytes));
}

}  // namespace

TEST(UnzipLayout, FindsEveryEntrysDataAlsoBehindLeadingBytesAndInZip64Form) {
    const std::vector<Item> items = {{"a.txt", "alpha"}, {"dir/b.txt", "bravo!"}, {"empty/", ""}};
    for (const bool zip64 : {false, true}) {
        for (const std::string leading : {std::string(), std::string(1000, 'L')}) {
            SCOPED_TRACE(std::to_string(zip64) + " " + std::to_string(leading.size()));
            const ArchiveLayout l = layoutOf(build(items, zip64, leading));
            ASSERT_TRUE(l.found);
            EXPECT_FALSE(l.overlapping);
            ASSERT_EQ(l.entries.size(), 3u);
            EXPECT_EQ(l.entries[0].localStart, leading.size());
            EXPECT_EQ(l.entries[0].dataStart, leading.size() + 30 + 5);
            EXPECT_EQ(l.entries[0].dataSize, 5u);
            // Past the first entry (30 header, 5 name, 5 data) come the second header and its
            // 9-byte name: 79 without leading bytes.
            EXPECT_EQ(l.entries[1].dataStart, leading.size() + 30 + 5 + 5 + 30 + 9);
            EXPECT_EQ(l.entries[2].dataSize, 0u);
        }
    }
}

TEST(UnzipLayout, SharedOrOverlappingBytesAreFound) {
    struct Case {
        const char* what;
        std::vector<Item> items;
        bool overlapping;
        size_t entries;
    };
    const std::string big(1000, 'z');
    // A whole local header for "b" with the data "2", hidden in a's data.
    const std::string hidden = build({{"b", "2"}}).substr(0, 30 + 1 + 1);
    // Each one-byte entry takes 30 + 1 + 1 = 32 bytes, so offset 64 is the start of the directory.
    // The hidden header lies at 33: 31 bytes up to a's data, then "xx". A record whose offset
    // leads to no local header is left out and does not count as an overlap.
    const std::vector<Case> cases = {
        {"apart", {{"a", "1"}, {"b", "2"}}, false, 2},
        {"two records on one local header", {{"a", big}, {"b", "", 0}}, true, 2},
        {"a record on a header inside other data", {{"a", "xx" + hidden + "yy"}, {"b", "2", -1, 0, 31 + 2}}, true, 2},
        {"data running into the directory", {{"a", "1"}, {"b", "2", -1, 10}}, true, 2},
        {"data running past the end", {{"a", "1"}, {"b", "2", -1, 1u << 30}}, true, 2},
        {"a local offset outside the file", {{"a", "1"}, {"b", "2", -1, 0, 1 << 20}}, false, 1},
        {"a local offset on the directory", {{"a", "1"}, {"b", "2", -1, 0, 2 * (30 + 1 + 1)}}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ArchiveLayout l = layoutOf(build(c.items));
        ASSERT_TRUE(l.found);
        EXPECT_EQ(l.overlapping, c.overlapping);
        if (c.entries) EXPECT_EQ(l.entries.size(), c.entries);
    }
    // Ten thousand records on one piece of data.
    std::vector<Item> bomb = {{"0", big}};
    // Each record claims the same 1000 bytes, so the archive stays small while its declared
    // contents reach ten million bytes.
    for (int i = 1; i < 10000; ++i) bomb.push_back({std::to_string(i % 10), "", 0});
    EXPECT_TRUE(layoutOf(build(bomb)).overlapping);
}

TEST(UnzipLayout, NoArchive) {
    // Nothing at all, an end signature without its record, zeros only, and an archive cut off
    // inside its directory.
    for (const std::string& bytes : {std::string(), std::string("PK\x05\x06", 4), std::string(5000, '\0'),
                                     build({{"a", "1"}}).substr(0, 40)}) {
        const ArchiveLayout l = layoutOf(bytes);
        EXPECT_FALSE(l.found && !l.entries.empty());
    }
}
