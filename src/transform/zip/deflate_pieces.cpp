#include "transform/zip/deflate_pieces.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace batkit::transform {

struct PieceDeflater::State {
    z_stream z{};
};

PieceDeflater::PieceDeflater(int level) : state_(new State) {
    ok_ = deflateInit2(&state_->z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

PieceDeflater::~PieceDeflater() {
    if (ok_) deflateEnd(&state_->z);
}

bool PieceDeflater::deflate(const uint8_t* dictionary, size_t dictionarySize, const uint8_t* data, size_t size,
                            bool last, std::vector<uint8_t>& out) {
    out.clear();
    if (!ok_ || size > UINT_MAX) return false;
    z_stream& z = state_->z;
    if (deflateReset(&z) != Z_OK) return false;
    if (dictionarySize > kDeflateWindow) {
        dictionary += dictionarySize - kDeflateWindow;
        dictionarySize = kDeflateWindow;
    }
    if (dictionarySize > 0 && deflateSetDictionary(&z, dictionary, static_cast<uInt>(dictionarySize)) != Z_OK)
        return false;

    // The bound covers the data; the flush marker and the final block add a
    // few bytes, and the loop grows the buffer should zlib need more.
    out.resize(deflateBound(&z, static_cast<uLong>(size)) + 16);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    size_t produced = 0;
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    while (true) {
        z.next_out = out.data() + produced;
        z.avail_out = static_cast<uInt>(out.size() - produced);
        const int r = ::deflate(&z, flush);
        produced = out.size() - z.avail_out;
        if (r == Z_STREAM_END) break;
        if (r != Z_OK && r != Z_BUF_ERROR) return false;
        // A sync flush is complete once zlib leaves room in the output.
        if (!last && z.avail_in == 0 && z.avail_out > 0) break;
        if (z.avail_out == 0) out.resize(out.size() * 2);
        else if (r == Z_BUF_ERROR) return false;  // no progress possible
    }
    out.resize(produced);
    return true;
}

}  // namespace batkit::transform
