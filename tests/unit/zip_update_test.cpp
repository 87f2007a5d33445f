// The pure side of /zip ... update: the checks of an archive's entries
// before they are copied as they are, the name keys, and which entries the
// new archive copies, replaces or adds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/archive_bytes.h"
#include "transform/digest/crc32.h"
#include "transform/zip/unzip_layout.h"
#include "transform/zip/zip_format.h"
#include "transform/zip/zip_update.h"

using namespace batkit::transform;

namespace {

constexpr auto put = testdata::putLe;

uint32_t crcOf(const std::string& data) {
    return crc32Update(0, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

// A stored entry, and what to get wrong about it.
struct Item {
    std::string name, data;
    bool descriptor = false;        // sizes in a data descriptor behind the data
    std::string descriptorBytes;    // instead of the right descriptor (with its signature)
    bool unsignedDescriptor = false, wideDescriptor = false;
    std::string localName;          // the local header's name, when other
    uint16_t localMethod = kMethodStored;
    uint32_t localCrcFlip = 0;      // bits flipped in the local header's CRC-32
    uint64_t directorySize = 0;     // the directory's size and compressed size, when other
    int sharesLocalOf = -1;         // points at an earlier item's local header
    std::string front;              // bytes in front of the data, counted in its compressed size only
    uint16_t flags = 0;             // further flags of both headers (bit 0: encrypted)
};

std::string build(const std::vector<Item>& items, const std::string& lead = "") {
    std::string z = lead, central;
    std::vector<uint64_t> offsets;
    for (const Item& it : items) {
        if (it.sharesLocalOf >= 0) {
            offsets.push_back(offsets[size_t(it.sharesLocalOf)]);
            continue;
        }
        offsets.push_back(z.size());
        ZipRecord local;
        local.name = it.localName.empty() ? it.name : it.localName;
        local.method = it.localMethod;
        local.flags = it.flags;
        if (it.descriptor) {
            local.flags |= 0x0008;
        } else {
            local.crc = crcOf(it.data) ^ it.localCrcFlip;
            local.size = it.data.size();
            local.compressedSize = it.front.size() + it.data.size();
        }
        z += localHeader(local) + it.front + it.data;
        if (!it.descriptorBytes.empty()) {
            z += it.descriptorBytes;
        } else if (it.descriptor) {
            if (!it.unsignedDescriptor) put(z, 0x08074b50, 4);
            put(z, crcOf(it.data), 4);
            put(z, it.front.size() + it.data.size(), it.wideDescriptor ? 8 : 4);
            put(z, it.data.size(), it.wideDescriptor ? 8 : 4);
        }
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& it = items[i];
        const Item& d = it.sharesLocalOf >= 0 ? items[size_t(it.sharesLocalOf)] : it;
        ZipRecord r;
        r.name = it.name;
        r.method = kMethodStored;
        r.flags = d.flags | (d.descriptor ? 0x0008 : 0);
        r.crc = crcOf(d.data);
        r.size = it.directorySize ? it.directorySize : d.data.size();
        r.compressedSize = it.directorySize ? it.directorySize : d.front.size() + d.data.size();
        r.localOffset = offsets[i];
        central += centralRecord(r);
    }
    const uint64_t at = z.size();
    return z + central + directoryEnd(items.size(), at, central.size());
}

ArchiveEntries entriesOf(const std::string& bytes) {
    return readArchiveEntries(bytes.size(), testdata::memoryReader(bytes));
}

}  // namespace

TEST(ZipUpdate, EntriesAreFoundWithTheirWholeBytes) {
    const std::string lead = "MZ a program in front";
    const std::vector<Item> items = {
        {"a.txt", "alpha"},
        {"signed.txt", "with a descriptor", true},
        {"bare.txt", "descriptor without signature", true, "", true},
        {"wide.txt", "descriptor of zip64 sizes", true, "", false, true},
        {"sub/", ""},
    };
    const std::string zip = build(items, lead);
    const ArchiveEntries got = entriesOf(zip);
    ASSERT_TRUE(got.archive);
    ASSERT_EQ(got.damage, "");
    ASSERT_EQ(got.entries.size(), items.size());
    EXPECT_EQ(got.prefix, lead.size());
    const size_t descriptorLengths[] = {0, 16, 12, 24, 0};
    uint64_t at = lead.size();
    for (size_t i = 0; i < items.size(); ++i) {
        const StoredEntry& e = got.entries[i];
        SCOPED_TRACE(items[i].name);
        EXPECT_EQ(e.record.name, items[i].name);
        EXPECT_EQ(e.start, at);
        EXPECT_EQ(e.record.localOffset, at);
        EXPECT_EQ(zip.substr(e.dataStart, items[i].data.size()), items[i].data);
        EXPECT_EQ(e.end, e.dataStart + items[i].data.size() + descriptorLengths[i]);
        at = e.end;
    }
    // An archive copied behind a program keeps offsets from its own start.
    const ArchiveEntries shifted = entriesOf(lead + build({{"a.txt", "alpha"}}));
    ASSERT_EQ(shifted.entries.size(), 1u);
    EXPECT_EQ(shifted.entries[0].start, lead.size());
    EXPECT_EQ(shifted.prefix, lead.size());

    // Encrypted stored data begins with a header of its own, so it is
    // larger than the entry.
    const ArchiveEntries encrypted =
        entriesOf(build({{.name = "secret.txt", .data = "hidden", .front = std::string(12, 'E'), .flags = 0x0001}}));
    EXPECT_EQ(encrypted.damage, "");
    ASSERT_EQ(encrypted.entries.size(), 1u);
    EXPECT_EQ(encrypted.entries[0].end, encrypted.entries[0].dataStart + 12 + 6);

    // No archive, or none with entries: bytes to keep in front.
    for (const std::string& other : {std::string("plain text"), directoryEnd(0, 0, 0)}) {
        const ArchiveEntries none = entriesOf(other);
        EXPECT_FALSE(none.archive);
        EXPECT_EQ(none.damage, "");
    }
}

TEST(ZipUpdate, DamagedArchivesNameTheEntry) {
    const std::string right = "the data";
    std::string wrongDescriptor;
    put(wrongDescriptor, 0x08074b50, 4), put(wrongDescriptor, crcOf(right) ^ 1, 4), put(wrongDescriptor, 8, 4),
        put(wrongDescriptor, 8, 4);
    struct Case {
        const char* what;
        Item bad;
        const char* damage;
    };
    const Case cases[] = {
        {"another local name", {"b.txt", right, false, "", false, false, "c.txt"},
         "has a local header that does not match its directory record"},
        {"another local method", {"b.txt", right, false, "", false, false, "", kMethodDeflated},
         "has a local header that does not match its directory record"},
        {"another local CRC-32", {"b.txt", right, false, "", false, false, "", kMethodStored, 4},
         "has a local header that does not match its directory record"},
        {"a descriptor of another CRC-32", {"b.txt", right, true, wrongDescriptor},
         "has a data descriptor that does not match its directory record"},
        {"stored data larger than its entry", {"b.txt", right, false, "", false, false, "", kMethodStored, 0, 3},
         "has a local header that does not match its directory record"},
        {"data into the directory", {"b.txt", right, false, "", false, false, "", kMethodStored, 0, 400},
         "has data that runs into the central directory"},
        {"stored data of another size", {.name = "b.txt", .data = right, .front = "xyz"},
         "is stored with a size other than its data's"},
        {"a record on another entry's header", {"b.txt", "", false, "", false, false, "", kMethodStored, 0, 0, 0},
         "has a local header that does not match its directory record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ArchiveEntries got = entriesOf(build({{"a.txt", "alpha"}, c.bad, {"z.txt", "last"}}));
        EXPECT_TRUE(got.archive);
        EXPECT_EQ(got.damage, c.damage);
        EXPECT_EQ(got.damagedEntry, 1u);
        ASSERT_GT(got.entries.size(), 1u);
        EXPECT_EQ(got.entries[1].record.name, "b.txt");
    }

    // Two records of one name on one header share its bytes.
    const ArchiveEntries shared = entriesOf(build({{"a.txt", "alpha"}, {"a.txt", "", false, "", false, false, "",
                                                                        kMethodStored, 0, 0, 0}}));
    EXPECT_EQ(shared.damage, "shares bytes with another entry");

    // A local header that is not there, and a directory cut short.
    std::string zip = build({{"a.txt", "alpha"}, {"b.txt", right}});
    std::string noHeader = zip;
    noHeader[30 + 5 + 5] = 'X';
    EXPECT_EQ(entriesOf(noHeader).damage, "has no local header where the directory says");
    std::string cut = zip;
    const size_t directory = zip.size() - 22 - 2 * (46 + 5);
    cut[directory + 46 + 5] = 'X';  // the second record's signature
    const ArchiveEntries damagedDirectory = entriesOf(cut);
    EXPECT_EQ(damagedDirectory.damage, "its central directory is cut short or damaged");
    EXPECT_EQ(damagedDirectory.damagedEntry, size_t(-1));
}

TEST(ZipUpdate, NamesMatchWithEitherSeparatorAndWithoutTheFolderSlash) {
    EXPECT_EQ(updateKey(u"sub\\inner\\b.txt"), u"sub/inner/b.txt");
    EXPECT_EQ(updateKey(u"sub/inner/"), u"sub/inner");
    EXPECT_EQ(updateKey(u"sub\\"), u"sub");
    EXPECT_EQ(updateKey(u"a.txt"), u"a.txt");
}

namespace {

StoredEntry entry(const std::string& name, uint64_t size, uint16_t time = 100, uint32_t attributes = 0x20) {
    StoredEntry e;
    e.record.name = name;
    e.record.size = size;
    e.record.dosTime = time;
    e.record.dosDate = 200;
    e.record.externalAttributes = attributes;
    return e;
}

UpdateSource source(const std::u16string& key, const std::string& name, uint64_t size, uint16_t time = 100,
                    uint32_t attributes = 0x20) {
    return {key, name, size, time, 200, attributes};
}

}  // namespace

TEST(ZipUpdate, AnEntryHoldsItsFileOnlyWhenNothingOfItChanged) {
    const UpdateSource file = source(u"A.TXT", "a.txt", 10);
    EXPECT_TRUE(entryHoldsSource(entry("a.txt", 10).record, file));
    const UpdateSource wide = source(u"CAF\u00C9.TXT", "caf\xC3\xA9.txt", 10);
    StoredEntry flagged = entry("caf\xC3\xA9.txt", 10);
    flagged.record.flags = kUtf8NameFlag;
    EXPECT_TRUE(entryHoldsSource(flagged.record, wide));
    StoredEntry encrypted = entry("a.txt", 10), bzip2 = entry("a.txt", 10), asciiFlagged = entry("a.txt", 10);
    encrypted.record.flags = 0x0001;
    bzip2.record.method = 12;
    asciiFlagged.record.flags = kUtf8NameFlag;
    struct Case {
        const char* what;
        StoredEntry e;
        UpdateSource s;
    };
    const Case changed[] = {
        {"size", entry("a.txt", 11), file},
        {"time", entry("a.txt", 10, 101), file},
        {"attributes", entry("a.txt", 10, 100, 0x21), file},
        {"name in another case", entry("A.txt", 10), file},
        {"name of an earlier version", entry("sub\\a.txt", 10), source(u"SUB/A.TXT", "sub/a.txt", 10)},
        {"encrypted", encrypted, file},
        {"another method", bzip2, file},
        {"UTF-8 flag on an ASCII name", asciiFlagged, file},
        {"no UTF-8 flag on a UTF-8 name", entry("caf\xC3\xA9.txt", 10), wide},
    };
    for (const Case& c : changed) EXPECT_FALSE(entryHoldsSource(c.e.record, c.s)) << c.what;
}

TEST(ZipUpdate, EntriesKeepTheirPlaceAndNewFilesFollow) {
    using Kind = UpdateStep::Kind;
    // Old: a, b (twice: the last stands), sub/ (earlier form: no "/"),
    // gone.txt; the source: B (changed), a (unchanged), sub/ and new.txt.
    const std::vector<StoredEntry> old = {entry("a.txt", 1), entry("b.txt", 2), entry("sub", 0, 100, 0x10),
                                          entry("B.TXT", 3), entry("gone.txt", 4)};
    const std::vector<std::u16string> keys = {u"A.TXT", u"B.TXT", u"SUB", u"B.TXT", u"GONE.TXT"};
    const std::vector<UpdateSource> sources = {source(u"SUB", "sub/", 0, 100, 0x10), source(u"A.TXT", "a.txt", 1),
                                               source(u"B.TXT", "b.txt", 5), source(u"NEW.TXT", "new.txt", 6)};
    const std::vector<UpdateStep> steps = planUpdate(old, keys, sources);
    const std::vector<UpdateStep> expected = {
        {Kind::Copy, 0, 1},                 // a.txt, unchanged
        {Kind::Write, 2, 0},                // sub: the name /zip writes now is "sub/"
        {Kind::Write, 3, 2},                // B.TXT, the last of its name, replaced by b.txt
        {Kind::Copy, 4, UpdateStep::kNone}, // gone.txt stays
        {Kind::Write, UpdateStep::kNone, 3},  // new.txt, added
    };
    ASSERT_EQ(steps.size(), expected.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(steps[i].kind, expected[i].kind);
        EXPECT_EQ(steps[i].old, expected[i].old);
        EXPECT_EQ(steps[i].source, expected[i].source);
    }
    // Nothing in the source: every entry once, as it is.
    const std::vector<UpdateStep> kept = planUpdate(old, keys, {});
    ASSERT_EQ(kept.size(), 4u);
    for (const UpdateStep& s : kept) EXPECT_EQ(s.kind, Kind::Copy);
}
