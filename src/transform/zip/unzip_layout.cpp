#include "transform/zip/unzip_layout.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "transform/zip/zip_format.h"

namespace batkit::transform {

namespace {

constexpr uint64_t kMaxComment = 0xffff;

// The directory records lie one behind the other and the local headers
// mostly do too: reads go through one block of the file at a time.
class BlockReader {
public:
    BlockReader(uint64_t fileSize, const ArchiveReader& read) : size_(fileSize), read_(read) {}

    bool read(uint64_t at, uint8_t* out, size_t n) {
        if (at > size_ || n > size_ - at) return false;
        if (n == 0) return true;
        if (n > kBlock) return read_(at, out, n);
        if (!(have_ && at >= start_ && at + n <= start_ + length_)) {
            start_ = at;
            length_ = size_t(std::min<uint64_t>(kBlock, size_ - at));
            have_ = read_(start_, block_.data(), length_);
            if (!have_) return false;
        }
        std::memcpy(out, block_.data() + (at - start_), n);
        return true;
    }

private:
    static constexpr size_t kBlock = 65536;
    uint64_t size_;
    const ArchiveReader& read_;
    std::vector<uint8_t> block_ = std::vector<uint8_t>(kBlock);
    uint64_t start_ = 0;
    size_t length_ = 0;
    bool have_ = false;
};

uint64_t le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::optional<uint64_t> add(uint64_t a, uint64_t b) {
    if (a + b < a) return std::nullopt;
    return a + b;
}

// The end-of-directory record: the last signature in the file's last
// 64 KiB, as minizip searches for it.
std::optional<uint64_t> findEndRecord(uint64_t fileSize, const ArchiveReader& read) {
    const uint64_t span = std::min(fileSize, kMaxComment);
    if (span < 4) return std::nullopt;
    std::vector<uint8_t> tail(static_cast<size_t>(span));
    if (!read(fileSize - span, tail.data(), tail.size())) return std::nullopt;
    for (size_t i = tail.size() - 3; i-- > 0;)
        if (le(&tail[i], 4) == kEndSignature) return fileSize - span + i;
    return std::nullopt;
}

struct Directory {
    uint64_t position = 0;  // of the (zip64) end record: what the offsets are measured against
    uint64_t entries = 0, size = 0, offset = 0;
};

std::optional<Directory> readDirectory(uint64_t endAt, BlockReader& in) {
    uint8_t b[56];
    Directory d;
    // The zip64 form: a locator just before the end record names the
    // zip64 end record, which holds the real counts and offsets.
    if (endAt >= 20 && in.read(endAt - 20, b, 20) && le(b, 4) == kZip64LocatorSignature && le(b + 4, 4) == 0 &&
        le(b + 16, 4) == 1) {
        const uint64_t at = le(b + 8, 8);
        if (in.read(at, b, 4) && le(b, 4) == kZip64EndSignature) {
            if (!in.read(at, b, 56) || le(b + 16, 4) != 0 || le(b + 20, 4) != 0 || le(b + 24, 8) != le(b + 32, 8))
                return std::nullopt;
            d.position = at;
            d.entries = le(b + 24, 8);
            d.size = le(b + 40, 8);
            d.offset = le(b + 48, 8);
            return d;
        }
    }
    if (!in.read(endAt, b, 22) || le(b + 4, 2) != 0 || le(b + 6, 2) != 0 || le(b + 8, 2) != le(b + 10, 2))
        return std::nullopt;
    d.position = endAt;
    d.entries = le(b + 8, 2);
    d.size = le(b + 12, 4);
    d.offset = le(b + 16, 4);
    return d;
}

struct Record {
    uint64_t compressed = 0, localOffset = 0, nameLength = 0;
    uint64_t length = 0;  // of the whole record
};

std::optional<Record> readRecord(uint64_t at, BlockReader& in) {
    uint8_t b[46];
    if (!in.read(at, b, 46) || le(b, 4) != kCentralSignature) return std::nullopt;
    Record r;
    r.nameLength = le(b + 28, 2);
    const uint64_t extraLength = le(b + 30, 2);
    r.length = 46 + r.nameLength + extraLength + le(b + 32, 2);
    uint64_t uncompressed = le(b + 24, 4);
    r.compressed = le(b + 20, 4);
    r.localOffset = le(b + 42, 4);
    const uint64_t disk = le(b + 34, 2);
    std::vector<uint8_t> extra(static_cast<size_t>(extraLength));
    if (!in.read(at + 46 + r.nameLength, extra.data(), extra.size())) return std::nullopt;
    // The zip64 extra field holds the 64-bit values of the fields that are
    // all ones, in this order.
    for (size_t i = 0; i + 4 <= extra.size();) {
        const uint64_t id = le(&extra[i], 2), size = le(&extra[i + 2], 2);
        size_t p = i + 4;
        if (id == 1) {
            const auto take = [&](uint64_t& field, uint64_t allOnes, int bytes) {
                if (field != allOnes) return true;
                if (p + size_t(bytes) > extra.size()) return false;
                field = le(&extra[p], bytes);
                p += size_t(bytes);
                return true;
            };
            uint64_t diskField = disk;
            if (!take(uncompressed, 0xffffffff, 8) || !take(r.compressed, 0xffffffff, 8) ||
                !take(r.localOffset, 0xffffffff, 8) || !take(diskField, 0xffff, 4))
                return std::nullopt;
        }
        i += 4 + size_t(size);
    }
    return r;
}

bool spansOverlap(std::vector<EntrySpan> spans, uint64_t directoryStart) {
    std::sort(spans.begin(), spans.end(),
              [](const EntrySpan& a, const EntrySpan& b) { return a.localStart < b.localStart; });
    uint64_t previousEnd = 0;
    for (const EntrySpan& s : spans) {
        const auto end = add(s.dataStart, s.dataSize);
        if (!end || *end > directoryStart || s.localStart < previousEnd) return true;
        previousEnd = *end;
    }
    return false;
}

}  // namespace

ArchiveDirectory readArchiveDirectory(uint64_t fileSize, const ArchiveReader& read) {
    ArchiveDirectory out;
    const auto endAt = findEndRecord(fileSize, read);
    if (!endAt) return out;
    BlockReader in(fileSize, read);
    const auto dir = readDirectory(*endAt, in);
    if (!dir || dir->entries == 0) return out;
    const auto dirEnd = add(dir->offset, dir->size);
    if (!dirEnd || *dirEnd > dir->position) return out;
    out.leading = dir->position - *dirEnd;
    out.start = dir->offset + out.leading;
    // The archive's comment, as far as the file holds it.
    uint8_t record[22];
    if (in.read(*endAt, record, sizeof record)) {
        const uint64_t length = std::min<uint64_t>(le(record + 20, 2), fileSize - *endAt - 22);
        out.comment.resize(static_cast<size_t>(length));
        if (!in.read(*endAt + 22, reinterpret_cast<uint8_t*>(out.comment.data()), out.comment.size()))
            out.comment.clear();
    }
    uint64_t at = out.start;
    const uint64_t end = out.start + dir->size;
    const auto damagedDirectory = [] {
        ArchiveDirectory damaged;
        damaged.damaged = true;
        return damaged;
    };
    // An entry count of 0xffff means "walk until the records end".
    for (uint64_t n = 0; dir->entries == 0xffff || n < dir->entries; ++n) {
        if (dir->entries == 0xffff && at == end) break;
        const auto record = readRecord(at, in);
        if (!record || record->length > end - at) return damagedDirectory();
        std::string bytes(static_cast<size_t>(record->length), '\0');
        if (!in.read(at, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())) return damagedDirectory();
        out.records.push_back(std::move(bytes));
        at += record->length;
    }
    out.valid = true;
    return out;
}

ArchiveLayout readArchiveLayout(uint64_t fileSize, const ArchiveReader& read) {
    ArchiveLayout layout;
    const auto endAt = findEndRecord(fileSize, read);
    if (!endAt) return layout;
    BlockReader directoryIn(fileSize, read), localIn(fileSize, read);
    const auto dir = readDirectory(*endAt, directoryIn);
    if (!dir) return layout;
    const auto dirEnd = add(dir->offset, dir->size);
    if (!dirEnd || *dirEnd > dir->position) return layout;
    // Bytes in front of the archive (a program it was appended to) shift
    // every offset by the same amount.
    const uint64_t leading = dir->position - *dirEnd;
    layout.found = true;
    layout.directoryStart = dir->offset + leading;

    uint64_t at = layout.directoryStart;
    // An entry count of 0xffff means "walk until the records end", as
    // minizip reads it.
    for (uint64_t n = 0; dir->entries == 0xffff || n < dir->entries; ++n) {
        const auto record = readRecord(at, directoryIn);
        if (!record) break;
        at += record->length;
        const auto localStart = add(record->localOffset, leading);
        uint8_t h[30];
        if (!localStart || !localIn.read(*localStart, h, 30) || le(h, 4) != kLocalSignature ||
            le(h + 26, 2) != record->nameLength)
            continue;
        EntrySpan span;
        span.localStart = *localStart;
        span.dataStart = *localStart + 30 + record->nameLength + le(h + 28, 2);
        span.dataSize = record->compressed;
        layout.entries.push_back(span);
    }
    layout.overlapping = spansOverlap(layout.entries, layout.directoryStart);
    return layout;
}

namespace {

// The CRC-32 and sizes a local header gives for its entry: the 32-bit
// fields, where they are all ones the values of the zip64 extra field
// (the size, then the compressed size, as they are marked).
struct LocalSizes {
    uint64_t crc = 0, compressed = 0, size = 0;
    bool zip64 = false;  // the header carries a zip64 field
};

std::optional<LocalSizes> localSizes(const uint8_t* h, const std::vector<uint8_t>& extra) {
    LocalSizes s;
    s.crc = le(h + 14, 4);
    s.compressed = le(h + 18, 4);
    s.size = le(h + 22, 4);
    for (size_t i = 0; i + 4 <= extra.size();) {
        const uint64_t id = le(&extra[i], 2), length = le(&extra[i + 2], 2);
        if (id == 1) {
            s.zip64 = true;
            size_t p = i + 4;
            const size_t fieldEnd = std::min<size_t>(extra.size(), p + size_t(length));
            for (uint64_t* value : {&s.size, &s.compressed}) {
                if (*value != 0xffffffff) continue;
                if (p + 8 > fieldEnd) return std::nullopt;
                *value = le(&extra[p], 8);
                p += 8;
            }
        }
        i += 4 + size_t(length);
    }
    return s;
}

constexpr uint32_t kDescriptorSignature = 0x08074b50;

// The length of the data descriptor at the start of bytes whose CRC-32
// and sizes are the record's: with or without its signature, with 32-bit
// or (zip64) 64-bit sizes; nothing when no form fits.
std::optional<uint64_t> descriptorLength(const uint8_t* bytes, size_t available, const ZipRecord& r) {
    for (const bool signature : {true, false}) {
        if (signature && (available < 4 || le(bytes, 4) != kDescriptorSignature)) continue;
        const size_t at = signature ? 4 : 0;
        for (const int width : {4, 8}) {
            const size_t length = at + 4 + 2 * size_t(width);
            if (length > available) continue;
            if (le(bytes + at, 4) == r.crc && le(bytes + at + 4, width) == r.compressedSize &&
                le(bytes + at + 4 + width, width) == r.size)
                return length;
        }
    }
    return std::nullopt;
}

}  // namespace

ArchiveEntries readArchiveEntries(uint64_t fileSize, const ArchiveReader& read) {
    ArchiveEntries out;
    const ArchiveDirectory dir = readArchiveDirectory(fileSize, read);
    if (dir.damaged) out.damage = "its central directory is cut short or damaged";
    if (!dir.valid) return out;
    out.archive = true;
    out.comment = dir.comment;
    // The entries read so far stay, to name the damaged one.
    const auto damaged = [&out](size_t entry, const char* why) {
        out.damage = why;
        out.damagedEntry = entry;
        return out;
    };
    BlockReader in(fileSize, read);
    for (size_t i = 0; i < dir.records.size(); ++i) {
        std::optional<ZipRecord> r = parseCentralRecord(dir.records[i]);
        if (!r) return damaged(i, "has a directory record that does not read");
        out.entries.push_back({*r});
        StoredEntry& e = out.entries.back();
        const auto start = add(r->localOffset, dir.leading);
        uint8_t h[30];
        if (!start || !in.read(*start, h, 30) || le(h, 4) != kLocalSignature)
            return damaged(i, "has no local header where the directory says");
        std::string name(size_t(le(h + 26, 2)), '\0');
        std::vector<uint8_t> extra(size_t(le(h + 28, 2)));
        if (!in.read(*start + 30, reinterpret_cast<uint8_t*>(name.data()), name.size()) ||
            !in.read(*start + 30 + name.size(), extra.data(), extra.size()))
            return damaged(i, "has a local header that is cut short");
        const uint64_t flags = le(h + 6, 2), method = le(h + 8, 2);
        // Bit 0 encrypts the data and bit 3 puts the sizes behind it.
        if (name != r->name || method != r->method || ((flags ^ r->flags) & 0x0009) != 0)
            return damaged(i, "has a local header that does not match its directory record");
        e.start = *start;
        e.dataStart = *start + 30 + name.size() + extra.size();
        const auto dataEnd = add(e.dataStart, r->compressedSize);
        if (!dataEnd || *dataEnd > dir.start) return damaged(i, "has data that runs into the central directory");
        // Encrypted data begins with a header of its own.
        if (method == kMethodStored && (flags & 0x0001) == 0 && r->compressedSize != r->size)
            return damaged(i, "is stored with a size other than its data's");
        e.end = *dataEnd;
        if (flags & 0x0008) {
            uint8_t d[24];
            const size_t available = size_t(std::min<uint64_t>(sizeof d, dir.start - *dataEnd));
            const std::optional<uint64_t> length =
                in.read(*dataEnd, d, available) ? descriptorLength(d, available, *r) : std::nullopt;
            if (!length) return damaged(i, "has a data descriptor that does not match its directory record");
            e.end += *length;
        } else {
            const std::optional<LocalSizes> s = localSizes(h, extra);
            if (!s || s->crc != r->crc || s->compressed != r->compressedSize || s->size != r->size)
                return damaged(i, "has a local header that does not match its directory record");
        }
        e.record.localOffset = *start;
    }
    std::vector<size_t> order(out.entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](size_t a, size_t b) { return out.entries[a].start < out.entries[b].start; });
    for (size_t k = 1; k < order.size(); ++k)
        if (out.entries[order[k]].start < out.entries[order[k - 1]].end)
            return damaged(order[k], "shares bytes with another entry");
    // A directory that ends at once (a count of 0xFFFF) keeps everything in
    // front of it.
    out.prefix = order.empty() ? dir.start : out.entries[order.front()].start;
    return out;
}

}  // namespace batkit::transform
