// AES-256 with ciphertext stealing, the password key and RC4.
#include <gtest/gtest.h>

#include "common/random_bytes.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "transform/codec/aes.h"
#include "transform/codec/rc4.h"

using namespace batkit::transform;

namespace {

using testdata::randomBytes;

// The view points into the string itself, so the transforms below change it in place; it holds
// only until the string is resized or assigned.
uint8_t* bytes(std::string& s) { return reinterpret_cast<uint8_t*>(s.data()); }

// Reads two digits per output byte: "0a1" gives the single byte 0x0A, since a last odd digit has
// no partner and is dropped. std::stoi throws on a pair that doesn't start with a hex digit.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// The key expansion gets a bare pointer and no length, so raw must hold the full 32 bytes of an
// AES-256 key.
Aes256Key keyOf(const std::string& raw) {
    Aes256Key key;
    aes256ExpandKey(reinterpret_cast<const uint8_t*>(raw.data()), key);
    return key;
}

// Each choice must produce the same bytes; the block test runs its vector once per entry.
const Accel kPaths[] = {Accel::Auto, Accel::NoAvx2, Accel::Portable};

}  // namespace

TEST(Aes, Fips197Aes256) {
    const Aes256Key key = keyOf(fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
    const std::string plain = fromHex("00112233445566778899aabbccddeeff");
    const std::string cipher = fromHex("8ea2b7ca516745bfeafc49904b496089");
    for (Accel accel : kPaths) {
        std::string b = plain;
        aes256EncryptBlocks(key, bytes(b), 1, accel);
        EXPECT_EQ(b, cipher);
        // Works on the output of the encryption just above, so b has to come back to the plain
        // block before the next path starts.
        aes256DecryptBlocks(key, bytes(b), 1, accel);
        EXPECT_EQ(b, plain);
    }
}

TEST(Aes, PasswordKeyIsMd5HexText) {
    // The key is the digest written as 32 lower-case hex characters, not its 16 raw bytes; that
    // text is exactly as long as an AES-256 key.
    const auto key = aesKeyFromPassword("");
    EXPECT_EQ(std::string(key.begin(), key.end()), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Aes, EcbAndCiphertextStealing) {
    const Aes256Key key = keyOf("0123456789abcdef0123456789abcdef");
    // ECB: equal blocks give equal blocks.
    std::string twice = std::string(16, 'x') + std::string(16, 'x');
    aesEncodeBuffer(key, bytes(twice), 32);
    EXPECT_EQ(twice.substr(0, 16), twice.substr(16));

    // 17 bytes: byte 17 is the first byte of E(block 1); bytes 1..16 are
    // E(input byte 17 followed by the last 15 bytes of E(block 1)).
    const std::string plain = randomBytes(17, 5);
    std::string x = plain.substr(0, 16);
    aes256EncryptBlocks(key, bytes(x), 1);
    // The 15 bytes taken from x are encrypted a second time here, while its first byte moves to
    // the end of the output. Decoding reverses this: decrypting z yields input byte 17 and those
    // 15 bytes, and the stored byte completes x.
    std::string z = plain.substr(16, 1) + x.substr(1);
    aes256EncryptBlocks(key, bytes(z), 1);
    std::string out = plain;
    aesEncodeBuffer(key, bytes(out), 17);
    EXPECT_EQ(out, z + x.substr(0, 1));
}

TEST(Aes, EveryLengthRestoresOnBothPaths) {
    const Aes256Key key = keyOf(std::string(32, 'k'));
    // Covers buffers shorter than one block, whole multiples of 16 and every remainder from 1 to
    // 15. The length doubles as the seed, so a failing length can be repeated with the same data.
    for (size_t n = 1; n <= 200; ++n) {
        const std::string plain = randomBytes(n, static_cast<unsigned>(n));
        std::string fast = plain, slow = plain;
        aesEncodeBuffer(key, bytes(fast), n, Accel::Auto);
        aesEncodeBuffer(key, bytes(slow), n, Accel::Portable);
        ASSERT_EQ(fast, slow) << n;
        // A transform that left the buffer alone would pass both the comparison and the round
        // trip, so the change itself is checked.
        EXPECT_NE(fast, plain) << n;
        aesDecodeBuffer(key, bytes(fast), n, Accel::Auto);
        aesDecodeBuffer(key, bytes(slow), n, Accel::Portable);
        EXPECT_EQ(fast, plain) << n;
        EXPECT_EQ(slow, plain) << n;
    }
}

TEST(Rc4, PublishedVectors) {
    struct Case {
        std::string key, plain, cipherHex;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
        // RFC 6229, 40-bit key 0102030405: key stream bytes 0 to 31.
        {fromHex("0102030405"), std::string(32, '\0'),
         "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
    };
    for (const Case& c : cases) {
        std::string b = c.plain;
        rc4Transform(c.key, bytes(b), b.size());
        EXPECT_EQ(b, fromHex(c.cipherHex)) << c.key;
        rc4Transform(c.key, bytes(b), b.size());
        EXPECT_EQ(b, c.plain);
    }
    std::string copy = "unchanged";
    rc4Transform("", bytes(copy), copy.size());
    EXPECT_EQ(copy, "unchanged");
}

TEST(Rc4, KeyBytesRepeatCyclicallyAndOnly256Count) {
    std::string repeated;
    // 64 times 4 characters is 256 bytes, the number of key positions RC4's key setup reads.
    // "abcd" taken cyclically fills them identically, and "tail" begins at index 256, beyond the
    // last one read.
    for (int i = 0; i < 64; ++i) repeated += "abcd";
    // XOR with zero bytes leaves the key stream itself in the buffers, so the comparisons below
    // are of key streams.
    std::string a(64, '\0'), b(64, '\0'), c(64, '\0');
    rc4Transform("abcd", bytes(a), a.size());
    rc4Transform(repeated, bytes(b), b.size());
    rc4Transform(repeated + "tail", bytes(c), c.size());
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
}

// A file going through in pieces (RC4 at odd sizes; AES in whole-block
// pieces, then the tail) gives exactly the bytes of the one-call transform.
TEST(Ciphers, PiecewiseMatchesWhole) {
    std::mt19937 gen(3);
    const auto raw = aesKeyFromPassword("pieces");
    Aes256Key key;
    aes256ExpandKey(raw.data(), key);
    for (size_t n : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 100u, 1000u, 4099u}) {
        std::string plain(n, '\0');
        for (auto& c : plain) c = static_cast<char>(gen());
        for (bool encode : {true, false}) {
            std::string whole = plain, pieces = plain;
            if (encode) aesEncodeBuffer(key, bytes(whole), n);
            else aesDecodeBuffer(key, bytes(whole), n);
            // The tail must contain everything that stealing ties together. For n = 17 that is all
            // 17 bytes, leaving a head of 0 and skipping the loop below.
            const size_t head = n - static_cast<size_t>(aesTailSize(n));
            ASSERT_EQ(head % 16, 0u) << n;
            for (size_t at = 0; at < head;) {
                // Picks 1 to 5 blocks, 16 to 80 bytes, capped at what is left of the head. As the
                // head is a multiple of 16, the capped piece is too, so no stealing happens inside
                // it.
                const size_t len = std::min(head - at, 16 * (1 + gen() % 5));
                if (encode) aesEncodeBuffer(key, bytes(pieces) + at, len);
                else aesDecodeBuffer(key, bytes(pieces) + at, len);
                at += len;
            }
            // The tail goes through in one call, because its last full block and the odd bytes
            // after it depend on each other.
            if (encode) aesEncodeBuffer(key, bytes(pieces) + head, n - head);
            else aesDecodeBuffer(key, bytes(pieces) + head, n - head);
            EXPECT_EQ(pieces, whole) << n << (encode ? " enc" : " dec");
        }
        std::string whole = plain, pieces = plain;
        rc4Transform("piece key", bytes(whole), n);
        // The state carries the key stream position from one piece to the next; starting anew for
        // each piece would repeat the stream from its first byte.
        Rc4State st = rc4Start("piece key");
        for (size_t at = 0; at < n;) {
            // Pieces of 1 to 9 bytes are fine here, since RC4 works byte by byte and has no block
            // boundary to respect.
            const size_t len = std::min(n - at, 1 + gen() % 9);
            rc4Apply(st, bytes(pieces) + at, len);
            at += len;
        }
        EXPECT_EQ(pieces, whole) << n << " rc4";
    }
}
