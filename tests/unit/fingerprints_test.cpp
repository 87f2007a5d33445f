// MD5, SHA-1 and CRC-32 against published vectors, on both code paths, and
// fed in pieces of every awkward size.
#include <gtest/gtest.h>

#include "common/random_bytes.h"

#include <random>
#include <string>

#include "transform/digest/crc32.h"
#include "transform/digest/md5.h"
#include "transform/digest/sha1.h"

using namespace batkit::transform;

namespace {

using testdata::randomBytes;

// The pointer borrows the string's memory, so the string must outlive its use.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// The SHA-1 and CRC-32 vectors run once for each of these; md5Hex is called without such a choice.
const Accel kPaths[] = {Accel::Auto, Accel::NoAvx2, Accel::Portable};

}  // namespace

TEST(Md5, Rfc1321Vectors) {
    // The 62-character message has no room in its 64-byte block for the padding byte and the
    // 8-byte length (62 + 9 = 71), so the padding runs into a second block.
    const std::pair<std::string, std::string> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : cases) EXPECT_EQ(md5Hex(text), digest) << text;
}

TEST(Sha1, Fips180Vectors) {
    // The 56-byte message also spills its padding into a second block. A million bytes are exactly
    // 15625 blocks of 64, so there the padding forms a block of its own.
    const std::pair<std::string, std::string> cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (Accel accel : kPaths)
        for (const auto& [text, digest] : cases) EXPECT_EQ(sha1Hex(text, accel), digest) << text.size();
}

TEST(Crc32, CheckValueAndEmpty) {
    const std::string check = "123456789";
    for (Accel accel : kPaths) {
        EXPECT_EQ(crc32Update(0, bytes(check), check.size(), accel), 0xCBF43926u);
        // With no bytes the running value comes back unchanged, and the null pointer must not be
        // read.
        EXPECT_EQ(crc32Update(0, nullptr, 0, accel), 0u);
    }
}

// Checksums of parts joined in order equal the checksum of the whole, also
// for lengths beyond 32 bits (the joining is linear, so it can be checked by
// grouping three parts both ways).
TEST(Crc32, CombineJoinsParts) {
    const std::string data = randomBytes(70000, 5);
    const uint32_t whole = crc32Update(0, bytes(data), data.size());
    for (size_t cut : {0, 1, 17, 4096, 69999, 70000}) {
        const uint32_t a = crc32Update(0, bytes(data), cut);
        const uint32_t b = crc32Update(0, bytes(data) + cut, data.size() - cut);
        // The length passed is that of the second part. Cuts at 0 and 70000 leave one part empty,
        // with checksum 0, and must still give the whole.
        EXPECT_EQ(crc32Combine(a, b, data.size() - cut), whole) << cut;
    }
    const uint64_t n1 = 3000000000ull, n2 = 5000000017ull;
    // Any three values serve as checksums here, so no gigabytes of data are needed.
    const uint32_t a = 0x12345678u, b = 0x9abcdef0u, c = 0x0f1e2d3cu;
    EXPECT_EQ(crc32Combine(crc32Combine(a, b, n1), c, n2), crc32Combine(a, crc32Combine(b, c, n2), n1 + n2));
    // The grouping check alone would still hold if lengths were cut to 32 bits: n2 would become
    // 705032721, and n1 plus that is 3705032721, just what n1 + n2 = 8000000017 is cut to. This
    // line catches such a cut.
    EXPECT_NE(crc32Combine(a, b, n2), crc32Combine(a, b, n2 & 0xffffffffu));
}

// Every digest must not depend on how the bytes are cut into pieces, and
// the accelerated paths must agree with the portable ones at every length
// and alignment.
TEST(Fingerprints, PiecesAndPathsAgree) {
    const std::string data = randomBytes(70000, 7);
    std::mt19937 gen(11);
    // The lengths surround the 16-byte and 64-byte edges and the padding limit: 55 + 9 fills one
    // block exactly, 56 needs another.
    for (size_t len : {0, 1, 15, 16, 17, 55, 56, 63, 64, 65, 127, 128, 129, 1000, 4095, 65537, 70000}) {
        for (size_t offset : {0, 1, 3}) {
            if (offset + len > data.size()) continue;
            const std::string piece = data.substr(offset, len);
            const std::string md5Whole = md5Hex(piece);
            const std::string shaWhole = sha1Hex(piece, Accel::Portable);
            const uint32_t crcWhole = crc32Update(0, bytes(piece), len, Accel::Portable);
            EXPECT_EQ(sha1Hex(piece, Accel::Auto), shaWhole) << len;
            // The CRC reads from inside `data`, not from the copied piece, so that the offsets 1
            // and 3 really shift the address.
            for (Accel accel : {Accel::Auto, Accel::NoAvx2})
                EXPECT_EQ(crc32Update(0, bytes(data) + offset, len, accel), crcWhole) << len << "+" << offset;

            Md5 md5;
            Sha1 sha;
            uint32_t crc = 0;
            size_t at = 0;
            while (at < len) {
                // Steps run from 0 to 199 bytes, so empty updates are covered too. The fixed seed
                // repeats the same cuts in every run.
                const size_t step = std::min<size_t>(len - at, gen() % 200);
                md5.update(bytes(piece) + at, step);
                sha.update(bytes(piece) + at, step);
                crc = crc32Update(crc, bytes(piece) + at, step);
                at += step;
            }
            uint8_t d5[16], d1[20];
            md5.finish(d5);
            sha.finish(d1);
            EXPECT_EQ(crc, crcWhole) << len;
            Sha1 one;
            one.update(bytes(piece), len);
            uint8_t e1[20];
            one.finish(e1);
            // The explicit length makes the comparison cover all 20 bytes, as a raw digest may
            // contain zeros.
            EXPECT_EQ(std::string(reinterpret_cast<char*>(d1), 20), std::string(reinterpret_cast<char*>(e1), 20));
            Md5 oneMd5;
            oneMd5.update(bytes(piece), len);
            uint8_t e5[16];
            oneMd5.finish(e5);
            EXPECT_EQ(std::string(reinterpret_cast<char*>(d5), 16), std::string(reinterpret_cast<char*>(e5), 16));
        }
    }
}
