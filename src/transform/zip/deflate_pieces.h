// Raw deflate in independent pieces that join into one ordinary deflate
// stream, so that a large file can be deflated on several threads at once
// and still be read by every inflater as a single stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace batkit::transform {

// How far back deflate matches reach: the dictionary a piece is primed with.
inline constexpr size_t kDeflateWindow = 32768;

// Deflates pieces one after another with one reused zlib stream (raw
// deflate, window bits -15, memory level 8, default strategy). Each piece
// is primed with the up to 32 KiB of input right before it, so matches
// reach across the cut and the joined stream stays nearly as small as one
// deflated in a single pass. Every piece but the last ends with a sync
// flush (an empty stored block that ends on a byte boundary), the last one
// with the final block; the pieces' outputs joined in input order are one
// valid deflate stream.
class PieceDeflater {
public:
    explicit PieceDeflater(int level);
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    // false when zlib could not set up its state (no memory).
    bool ok() const { return ok_; }

    // Replaces out with the deflated piece. dictionary may be empty (the
    // first piece); only its last 32 KiB count. false when zlib fails.
    bool deflate(const uint8_t* dictionary, size_t dictionarySize, const uint8_t* data, size_t size, bool last,
                 std::vector<uint8_t>& out);

private:
    struct State;
    std::unique_ptr<State> state_;
    bool ok_ = false;
};

}  // namespace batkit::transform
