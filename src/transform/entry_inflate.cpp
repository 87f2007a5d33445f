#include "transform/entry_inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace batkit::transform {

namespace {

uint32_t crcOf(uint32_t crc, const uint8_t* data, size_t size) { return libdeflate_crc32(crc, data, size); }

// Stored: the compressed bytes are the plain ones.
EntryOutcome copyStored(const EntryData& entry, const EntryReader& read, const EntryWriter& write) {
    if (entry.compressedSize != entry.size) return EntryOutcome::BadData;
    std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(entry.size, kEntryPiece)));
    uint32_t crc = 0;
    for (uint64_t left = entry.size; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
        if (!read(piece.data(), n)) return EntryOutcome::ReadFailed;
        crc = crcOf(crc, piece.data(), n);
        if (!write(piece.data(), n)) return EntryOutcome::WriteFailed;
        left -= n;
    }
    return crc == entry.crc ? EntryOutcome::Good : EntryOutcome::BadData;
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The whole compressed data in one buffer, inflated into one buffer of the
// declared size: a stream that needs more room, ends short of the size or
// is damaged fails. Bytes after the end of the stream are not looked at.
// Nothing when the buffers cannot be had (the caller streams instead).
std::optional<EntryOutcome> inflateWhole(const EntryData& entry, const EntryReader& read, const EntryWriter& write) {
    std::unique_ptr<uint8_t[]> in(new (std::nothrow) uint8_t[static_cast<size_t>(entry.compressedSize) + 1]);
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[static_cast<size_t>(entry.size) + 1]);
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> d(libdeflate_alloc_decompressor());
    if (!in || !out || !d) return std::nullopt;
    if (!read(in.get(), static_cast<size_t>(entry.compressedSize))) return EntryOutcome::ReadFailed;
    size_t used = 0, produced = 0;
    const libdeflate_result r =
        libdeflate_deflate_decompress_ex(d.get(), in.get(), static_cast<size_t>(entry.compressedSize), out.get(),
                                         static_cast<size_t>(entry.size), &used, &produced);
    if (r != LIBDEFLATE_SUCCESS || produced != entry.size) return EntryOutcome::BadData;
    in.reset();
    // Each piece's CRC-32 is taken just before it is written, while it is
    // still in the processor's cache.
    uint32_t crc = 0;
    for (size_t at = 0; at < produced;) {
        const size_t n = std::min(produced - at, kEntryPiece);
        crc = crcOf(crc, out.get() + at, n);
        if (!write(out.get() + at, n)) return EntryOutcome::WriteFailed;
        at += n;
    }
    return crc == entry.crc ? EntryOutcome::Good : EntryOutcome::BadData;
}

// zlib in pieces: the stream must end, after exactly the declared size,
// within the compressed data.
EntryOutcome inflateStreaming(const EntryData& entry, const EntryReader& read, const EntryWriter& write) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return EntryOutcome::BadData;
    struct End {
        z_stream& z;
        ~End() { inflateEnd(&z); }
    } end{z};
    std::vector<uint8_t> in(kEntryPiece), out(kEntryPiece);
    uint64_t compressedLeft = entry.compressedSize, produced = 0;
    uint32_t crc = 0;
    for (;;) {
        if (z.avail_in == 0 && compressedLeft > 0) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(compressedLeft, in.size()));
            if (!read(in.data(), n)) return EntryOutcome::ReadFailed;
            compressedLeft -= n;
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        const int r = inflate(&z, Z_NO_FLUSH);
        const size_t n = out.size() - z.avail_out;
        if (r != Z_OK && r != Z_STREAM_END && !(r == Z_BUF_ERROR && n > 0)) return EntryOutcome::BadData;
        produced += n;
        if (produced > entry.size) return EntryOutcome::BadData;
        crc = crcOf(crc, out.data(), n);
        if (n > 0 && !write(out.data(), n)) return EntryOutcome::WriteFailed;
        if (r == Z_STREAM_END) break;
        // No progress possible: the compressed data ended inside the stream.
        if (n == 0 && z.avail_in == 0 && compressedLeft == 0) return EntryOutcome::BadData;
    }
    return produced == entry.size && crc == entry.crc ? EntryOutcome::Good : EntryOutcome::BadData;
}

}  // namespace

EntryOutcome extractEntryData(const EntryData& entry, const EntryReader& read, const EntryWriter& write,
                              bool whole) {
    if (!entry.deflated) return copyStored(entry, read, write);
    if (whole && entry.compressedSize <= kWholeEntryBudget && entry.size <= kWholeEntryBudget - entry.compressedSize)
        if (const std::optional<EntryOutcome> whole = inflateWhole(entry, read, write)) return *whole;
    return inflateStreaming(entry, read, write);
}

EntryChecker::EntryChecker() : decompressor_(libdeflate_alloc_decompressor()) {}

EntryChecker::~EntryChecker() {
    if (decompressor_) libdeflate_free_decompressor(decompressor_);
}

EntryOutcome EntryChecker::check(const EntryData& entry, const uint8_t* compressed) {
    if (!entry.deflated) {
        if (entry.compressedSize != entry.size) return EntryOutcome::BadData;
        return crcOf(0, compressed, static_cast<size_t>(entry.size)) == entry.crc ? EntryOutcome::Good
                                                                                  : EntryOutcome::BadData;
    }
    if (!decompressor_ || entry.size > kLargest) return EntryOutcome::ReadFailed;
    // One byte more than declared, so that a stream holding more fails.
    try {
        if (plain_.size() < entry.size + 1) plain_.resize(static_cast<size_t>(entry.size) + 1);
    } catch (const std::bad_alloc&) {
        return EntryOutcome::ReadFailed;
    }
    size_t produced = 0;
    const libdeflate_result r =
        libdeflate_deflate_decompress_ex(decompressor_, compressed, static_cast<size_t>(entry.compressedSize),
                                         plain_.data(), static_cast<size_t>(entry.size) + 1, nullptr, &produced);
    if (r != LIBDEFLATE_SUCCESS || produced != entry.size) return EntryOutcome::BadData;
    return crcOf(0, plain_.data(), produced) == entry.crc ? EntryOutcome::Good : EntryOutcome::BadData;
}

}  // namespace batkit::transform

