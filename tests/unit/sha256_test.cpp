// SHA-256 against the published vectors on both code paths, and fed in
// pieces of every awkward size.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/random_bytes.h"
#include "transform/digest/digest_text.h"
#include "transform/digest/sha256.h"

using namespace batkit::transform;

namespace {

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

TEST(Sha256, Fips180Vectors) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (Accel accel : {Accel::Auto, Accel::Portable})
        for (const auto& [text, digest] : cases) EXPECT_EQ(sha256Hex(text, accel), digest) << text.size();
}

// The digest must not depend on how the bytes are cut into pieces, and the
// instruction path must agree with the portable one at every length around
// the block and padding boundaries and at odd alignments.
TEST(Sha256, PiecesAndPathsAgree) {
    const std::string data = testdata::randomBytes(70000, 13);
    std::mt19937 gen(17);
    for (size_t len : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4095, 65537, 69997}) {
        for (size_t offset : {0, 1, 3}) {
            const std::string piece = data.substr(offset, len);
            const std::string whole = sha256Hex(piece, Accel::Portable);
            EXPECT_EQ(sha256Hex(piece, Accel::Auto), whole) << len << "+" << offset;
            for (Accel accel : {Accel::Auto, Accel::Portable}) {
                Sha256 sha(accel);
                for (size_t at = 0; at < len;) {
                    const size_t step = std::min<size_t>(len - at, gen() % 200);
                    sha.update(bytes(data) + offset + at, step);
                    at += step;
                }
                uint8_t d[32];
                sha.finish(d);
                EXPECT_EQ(hexLower(d, 32), whole) << len << "+" << offset;
            }
        }
    }
}
