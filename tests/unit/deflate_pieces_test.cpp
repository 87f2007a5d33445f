// Pieces deflated apart and joined must be one deflate stream that any
// inflater reads back whole, nearly as small as a single-pass stream.
#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "common/random_bytes.h"
#include "transform/zip/deflate_pieces.h"

using namespace batkit::transform;

namespace {

// Words from a small vocabulary: text that deflate shrinks several times,
// with matches that cross every cut.
std::string wordText(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::string> words;
    for (int i = 0; i < 2000; ++i) {
        std::string w;
        for (int k = 2 + int(gen() % 8); k > 0; --k) w += char('a' + gen() % 26);
        words.push_back(w);
    }
    std::string s;
    while (s.size() < n) s += words[gen() % words.size()] + (gen() % 12 ? " " : "\n");
    s.resize(n);
    return s;
}

// Deflates input in pieces of pieceSize, each primed with the input before it.
std::string deflateInPieces(const std::string& input, size_t pieceSize, int level = Z_DEFAULT_COMPRESSION) {
    PieceDeflater deflater(level);
    EXPECT_TRUE(deflater.ok());
    const auto* p = reinterpret_cast<const uint8_t*>(input.data());
    std::string joined;
    std::vector<uint8_t> out;
    size_t at = 0;
    do {
        const size_t n = std::min(pieceSize, input.size() - at);
        const size_t dict = std::min(at, kDeflateWindow + 100);  // longer than the window: only its end counts
        const bool last = at + n == input.size();
        EXPECT_TRUE(deflater.deflate(p + at - dict, dict, p + at, n, last, out));
        joined.append(out.begin(), out.end());
        at += n;
    } while (at < input.size());
    return joined;
}

// Inflates a raw deflate stream; nullopt unless it ends exactly at its end.
std::optional<std::string> inflateRaw(const std::string& stream, size_t expected) {
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
    std::string out(expected + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = inflate(&z, Z_FINISH);
    const bool whole = r == Z_STREAM_END && z.avail_in == 0;
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    if (!whole) return std::nullopt;
    return out;
}

std::string singlePass(const std::string& input) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, input.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

TEST(PieceDeflater, JoinedPiecesInflateToTheInput) {
    struct Case {
        const char* what;
        std::string input;
        size_t piece;
    };
    const std::vector<Case> cases = {
        {"empty input, one empty last piece", "", 1024},
        {"one byte", "x", 1024},
        {"text in many small pieces", wordText(200'000, 1), 4096},
        {"text in pieces shorter than the window", wordText(300'000, 2), 10'000},
        {"text in large pieces, short last one", wordText(3'000'001, 3), 1 << 20},
        {"random bytes (stored blocks)", testdata::randomBytes(700'000, 4), 65'536},
        {"runs of one byte across cuts", std::string(500'000, 'z'), 33'333},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string stream = deflateInPieces(c.input, c.piece);
        const auto back = inflateRaw(stream, c.input.size());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.input);
    }
}

TEST(PieceDeflater, PiecesCostAlmostNothingOverOnePass) {
    // 1 MiB pieces primed with their 32 KiB dictionary: within 0.5 % of the
    // single-pass size on compressible text.
    const std::string text = wordText(8u << 20, 5);
    const double ratio = double(deflateInPieces(text, 1 << 20).size()) / double(singlePass(text).size());
    EXPECT_LT(ratio, 1.005);
    // Without the dictionary the cuts would cost more: the priming matters.
    PieceDeflater deflater(Z_DEFAULT_COMPRESSION);
    std::vector<uint8_t> primed, bare;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    ASSERT_TRUE(deflater.deflate(p, kDeflateWindow, p + kDeflateWindow, 4096, false, primed));
    ASSERT_TRUE(deflater.deflate(nullptr, 0, p + kDeflateWindow, 4096, false, bare));
    EXPECT_LT(primed.size(), bare.size());
}

TEST(PieceDeflater, SameBytesWhateverWasDeflatedBefore) {
    // A reused deflater gives a piece the same bytes as a fresh one: no
    // state leaks from one piece into the next, so the stream cannot depend
    // on which thread deflated which piece.
    const std::string text = wordText(400'000, 6);
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    PieceDeflater used(Z_DEFAULT_COMPRESSION), fresh(Z_DEFAULT_COMPRESSION);
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(used.deflate(nullptr, 0, p, 200'000, false, a));
    ASSERT_TRUE(used.deflate(p, 200'000, p + 200'000, 200'000, true, a));
    ASSERT_TRUE(fresh.deflate(p, 200'000, p + 200'000, 200'000, true, b));
    EXPECT_EQ(a, b);
}
