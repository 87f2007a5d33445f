#include "transform/lzma/lzma_file.h"

#include <algorithm>
#include <memory>
#include <new>

#include "io/file_size.h"
#include "transform/lzma/lzma_sdk.h"

namespace batkit::transform {

namespace {

struct PackContext {
    const LzmaRead& read;
    const LzmaWrite& write;
    uint64_t readSoFar = 0;
    uint64_t written = 0;
    uint64_t limit = 0;  // properties and stream
};

int packRead(void* context, unsigned char* buf, size_t* size) {
    auto& c = *static_cast<PackContext*>(context);
    size_t got = 0;
    if (!c.read(buf, *size, got) || got > *size) return 1;
    c.readSoFar += got;
    *size = got;
    return 0;
}

int packWrite(void* context, const unsigned char* buf, size_t size) {
    auto& c = *static_cast<PackContext*>(context);
    if (size > c.limit - c.written) return 1;  // would outgrow n + 512 bytes
    c.written += size;
    return c.write(buf, size) ? 0 : 1;
}

struct DecoderDeleter {
    void operator()(batkit_lzma_decoder* d) const { batkit_lzma_decoder_destroy(d); }
};

constexpr size_t kInputPiece = 1u << 20;
// The decoder hands its output on in steps of this size, so that writing one
// step can overlap decoding the next.
constexpr size_t kOutputStep = 1u << 20;

}  // namespace

bool lzmaPackStream(uint64_t n, const LzmaRead& read, const LzmaWrite& write) {
    if (n == 0 || n > io::kMaxFileSize) return false;
    PackContext c{read, write, 0, 0, n + 512};
    if (batkit_lzma_encode_stream(packRead, packWrite, &c) != 0 || c.readSoFar != n) return false;
    uint8_t size[kLzmaSizeFieldSize];
    for (size_t i = 0; i < kLzmaSizeFieldSize; ++i) size[i] = static_cast<uint8_t>(n >> (8 * i));
    return write(size, kLzmaSizeFieldSize);
}

std::optional<uint32_t> lzmaSizeField(const uint8_t field[kLzmaSizeFieldSize]) {
    const uint32_t n =
        uint32_t{field[0]} | (uint32_t{field[1]} << 8) | (uint32_t{field[2]} << 16) | (uint32_t{field[3]} << 24);
    if (n == 0 || n > io::kMaxFileSize) return std::nullopt;
    return n;
}

std::optional<uint64_t> lzmaUnpackToWindow(const uint8_t props[kLzmaPropsSize], uint64_t n, const LzmaRead& read,
                                           const LzmaWindowOutput& output, size_t slack) {
    const std::unique_ptr<batkit_lzma_decoder, DecoderDeleter> decoder(batkit_lzma_decoder_create(props, n, slack));
    const std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[kInputPiece]);
    if (!decoder || !input) return std::nullopt;
    batkit_lzma_decoder* d = decoder.get();
    const uint8_t* window = batkit_lzma_decoder_window(d);
    const size_t windowSize = batkit_lzma_decoder_window_size(d);
    uint64_t produced = 0;
    // The window is freed on return: every stretch handed over must be
    // written (or writing must have failed) by then.
    const auto finish = [&](std::optional<uint64_t> result) -> std::optional<uint64_t> {
        if (!output.waitWritten(produced)) return std::nullopt;
        return result;
    };
    size_t inPos = 0, inLen = 0;
    bool inputEnded = false;
    while (produced < n) {
        if (inPos == inLen && !inputEnded) {
            size_t got = 0;
            if (!read(input.get(), kInputPiece, got) || got > kInputPiece) return finish(std::nullopt);
            inputEnded = got == 0;
            inPos = 0;
            inLen = got;
        }
        const size_t start = batkit_lzma_decoder_position(d);
        const size_t limit =
            start + static_cast<size_t>(std::min<uint64_t>({windowSize - start, n - produced, kOutputStep}));
        // [start, limit) still holds output from one window earlier until
        // the writer is past it.
        const uint64_t reused = produced + (limit - start);
        if (reused > windowSize && !output.waitWritten(reused - windowSize)) return finish(std::nullopt);
        size_t used = inLen - inPos;
        int endMark = 0;
        if (batkit_lzma_decoder_run(d, limit, input.get() + inPos, &used, &endMark) != 0) return finish(std::nullopt);
        inPos += used;
        const size_t made = batkit_lzma_decoder_position(d) - start;
        if (made > 0 && !output.put(window + start, made)) return finish(std::nullopt);
        produced += made;
        if (endMark) return finish(produced);
        if (batkit_lzma_decoder_position(d) == windowSize) batkit_lzma_decoder_rewind(d);
        // No progress: the stream ended before n bytes.
        if (made == 0 && used == 0 && inPos == inLen && inputEnded) return finish(std::nullopt);
    }
    return finish(produced);
}

std::optional<uint64_t> lzmaUnpackStream(const uint8_t props[kLzmaPropsSize], uint64_t n, const LzmaRead& read,
                                         const LzmaWrite& write) {
    // Each stretch is written before the decoder goes on: no slack needed.
    return lzmaUnpackToWindow(props, n, read, {write, [](uint64_t) { return true; }}, 0);
}

}  // namespace batkit::transform
