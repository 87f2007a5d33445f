/*
 * Turns entry records into the bytes of zip headers and directory records, and parses directory
 * records back. Both directions share one zip64 rule: a 32-bit field holding the marker has its
 * real value in the zip64 extra field. Parsing takes that field out of the extras and building
 * makes it anew, so a record can be parsed, given another offset and written again. No state is
 * kept between calls.
 */
#include "transform/zip/zip_format.h"

#include <algorithm>

#include "transform/digest/crc32.h"

namespace batkit::transform {

namespace {

// Little-endian on any machine: 0x1234 in two bytes gives 34 12. Bits above the width are dropped,
// so a value that may outgrow its field must be swapped for the marker first.
void put(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The inverse of put. It does not check the range: the caller must know that the bytes lie within
// the view. The cast keeps bytes above 0x7F from being sign-extended.
uint64_t get(std::string_view in, size_t at, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return v;
}

// A value equal to the marker counts too, since a reader would take it for the marker.
bool tooLarge(uint64_t value) { return value >= kZip64Marker; }

// The 32-bit field of a value: the value, or the marker when the zip64
// field holds it.
uint64_t field32(uint64_t value, bool inZip64) { return inZip64 ? kZip64Marker : value; }

std::string zip64Field(const std::string& values) {
    std::string out;
    put(out, kZip64Field, 2);
    put(out, values.size(), 2);
    return out + values;
}

}  // namespace

// The length depends on the name, the extras and zip64Sizes, not on the CRC-32 or sizes, so
// ZipWriter::end() can write the header again in place without moving the data.
std::string localHeader(const ZipRecord& r) {
    std::string out;
    out.reserve(30 + r.name.size() + r.extra.size() + 20);
    put(out, kLocalSignature, 4);
    put(out, r.zip64Sizes ? kVersionZip64 : r.versionNeeded, 2);
    put(out, r.flags, 2);
    put(out, r.method, 2);
    put(out, r.dosTime, 2);
    put(out, r.dosDate, 2);
    put(out, r.crc, 4);
    put(out, field32(r.compressedSize, r.zip64Sizes), 4);
    put(out, field32(r.size, r.zip64Sizes), 4);
    put(out, r.name.size(), 2);
    std::string values;
    // Both sizes go in together, the plain one first: 16 bytes of values and 4 of field header are
    // the 20 reserved above.
    if (r.zip64Sizes) {
        put(values, r.size, 8);
        put(values, r.compressedSize, 8);
    }
    const std::string zip64 = r.zip64Sizes ? zip64Field(values) : std::string();
    put(out, zip64.size() + r.extra.size(), 2);
    return out + r.name + zip64 + r.extra;
}

std::string centralRecord(const ZipRecord& r) {
    // Here each value moves to zip64 on its own: a 5 GiB offset with small sizes gives a 12-byte
    // field with just the offset. zip64Sizes still forces both sizes in.
    const bool bigSize = r.zip64Sizes || tooLarge(r.size);
    const bool bigCompressed = r.zip64Sizes || tooLarge(r.compressedSize);
    const bool bigOffset = tooLarge(r.localOffset);
    std::string values;
    if (bigSize) put(values, r.size, 8);
    if (bigCompressed) put(values, r.compressedSize, 8);
    if (bigOffset) put(values, r.localOffset, 8);
    const std::string zip64 = values.empty() ? std::string() : zip64Field(values);
    const uint16_t needed = zip64.empty() ? r.versionNeeded : std::max(r.versionNeeded, kVersionZip64);
    std::string out;
    out.reserve(46 + r.name.size() + zip64.size() + r.extra.size() + r.comment.size());
    put(out, kCentralSignature, 4);
    put(out, zip64.empty() ? r.versionMadeBy : std::max(r.versionMadeBy, needed), 2);
    put(out, needed, 2);
    put(out, r.flags, 2);
    put(out, r.method, 2);
    put(out, r.dosTime, 2);
    put(out, r.dosDate, 2);
    put(out, r.crc, 4);
    put(out, field32(r.compressedSize, bigCompressed), 4);
    put(out, field32(r.size, bigSize), 4);
    put(out, r.name.size(), 2);
    // A sum above 65535 wraps, and parseCentralRecord then rejects the record by its length;
    // keptOf and copyEntry parse it again to find that out.
    put(out, zip64.size() + r.extra.size(), 2);
    put(out, r.comment.size(), 2);
    put(out, 0, 2);  // disk number
    put(out, r.internalAttributes, 2);
    put(out, r.externalAttributes, 4);
    put(out, field32(r.localOffset, bigOffset), 4);
    return out + r.name + zip64 + r.extra + r.comment;
}

std::optional<ZipRecord> parseCentralRecord(std::string_view b) {
    if (b.size() < 46 || get(b, 0, 4) != kCentralSignature) return std::nullopt;
    const size_t nameLength = get(b, 28, 2), extraLength = get(b, 30, 2), commentLength = get(b, 32, 2);
    // The view must hold exactly one record; the substr calls below rely on this.
    if (b.size() != 46 + nameLength + extraLength + commentLength) return std::nullopt;
    ZipRecord r;
    r.versionMadeBy = uint16_t(get(b, 4, 2));
    r.versionNeeded = uint16_t(get(b, 6, 2));
    r.flags = uint16_t(get(b, 8, 2));
    r.method = uint16_t(get(b, 10, 2));
    r.dosTime = uint16_t(get(b, 12, 2));
    r.dosDate = uint16_t(get(b, 14, 2));
    r.crc = uint32_t(get(b, 16, 4));
    r.compressedSize = get(b, 20, 4);
    r.size = get(b, 24, 4);
    r.internalAttributes = uint16_t(get(b, 36, 2));
    r.externalAttributes = uint32_t(get(b, 38, 4));
    r.localOffset = get(b, 42, 4);
    r.name = std::string(b.substr(46, nameLength));
    r.comment = std::string(b.substr(46 + nameLength + extraLength, commentLength));
    // Taken before the loop replaces the markers, so that centralRecord keeps both sizes in zip64.
    r.zip64Sizes = r.size == kZip64Marker && r.compressedSize == kZip64Marker;
    const std::string_view extra = b.substr(46 + nameLength, extraLength);
    for (size_t i = 0; i < extra.size();) {
        if (i + 4 > extra.size()) {
            r.extra.append(extra.substr(i));  // a stray tail stays as it was
            break;
        }
        const size_t id = get(extra, i, 2), length = get(extra, i + 2, 2);
        const size_t end = std::min(extra.size(), i + 4 + length);
        if (id != kZip64Field) {
            r.extra.append(extra.substr(i, end - i));
            i = end;
            continue;
        }
        size_t at = i + 4;
        // The field holds values only for markers, in this order: with just the offset marked, its
        // first 8 bytes are the offset. A marked value it has no room for rejects the record.
        for (uint64_t* value : {&r.size, &r.compressedSize, &r.localOffset}) {
            if (*value != kZip64Marker) continue;
            if (at + 8 > end) return std::nullopt;
            *value = get(extra, at, 8);
            at += 8;
        }
        i = end;
    }
    return r;
}

std::string directoryEnd(uint64_t entries, uint64_t directoryOffset, uint64_t directorySize,
                         std::string_view comment) {
    comment = comment.substr(0, 0xFFFF);
    const bool manyEntries = entries >= 0xFFFF;
    // The classic end record still follows the zip64 ones, with real values in the fields that
    // fit.
    const bool zip64 = manyEntries || tooLarge(directoryOffset) || tooLarge(directorySize);
    std::string out;
    if (zip64) {
        const uint64_t at = directoryOffset + directorySize;
        put(out, kZip64EndSignature, 4);
        // Two versions, two disk numbers and four 64-bit values: 2 * 2 + 2 * 4 + 4 * 8 = 44.
        put(out, 44, 8);  // the size of the rest of this record
        put(out, kVersionZip64, 2);
        put(out, kVersionZip64, 2);
        put(out, 0, 4);  // this disk
        put(out, 0, 4);  // the disk where the directory starts
        put(out, entries, 8);
        put(out, entries, 8);
        put(out, directorySize, 8);
        put(out, directoryOffset, 8);
        put(out, kZip64LocatorSignature, 4);
        put(out, 0, 4);  // the disk of the zip64 end record
        put(out, at, 8);
        put(out, 1, 4);  // disks in all
    }
    const uint64_t count = manyEntries ? 0xFFFF : entries;
    put(out, kEndSignature, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, count, 2);
    put(out, count, 2);
    put(out, field32(directorySize, tooLarge(directorySize)), 4);
    put(out, field32(directoryOffset, tooLarge(directoryOffset)), 4);
    put(out, comment.size(), 2);
    return out.append(comment);
}

std::string unicodePathField(std::string_view storedName, std::string_view utf8Name) {
    std::string out;
    put(out, kUnicodePathField, 2);
    // The 5 bytes are the version and the CRC-32 of the stored name, which ties the field to that
    // name.
    put(out, 5 + utf8Name.size(), 2);
    put(out, 1, 1);
    put(out, crc32Update(0, reinterpret_cast<const uint8_t*>(storedName.data()), storedName.size()), 4);
    return out.append(utf8Name);
}

std::optional<std::string> unicodePathOf(std::string_view extra, std::string_view storedName) {
    for (size_t i = 0; i + 4 <= extra.size();) {
        const size_t id = get(extra, i, 2), length = get(extra, i + 2, 2);
        if (i + 4 + length > extra.size()) break;
        if (id == kUnicodePathField && length >= 5 && extra[i + 4] == 1) {
            const uint32_t crc =
                crc32Update(0, reinterpret_cast<const uint8_t*>(storedName.data()), storedName.size());
            // Another CRC-32 means the stored name is not the one this field was made for, so its
            // UTF-8 name no longer applies.
            if (get(extra, i + 5, 4) != crc) return std::nullopt;
            return std::string(extra.substr(i + 9, length - 5));
        }
        i += 4 + length;
    }
    return std::nullopt;
}

}  // namespace batkit::transform
