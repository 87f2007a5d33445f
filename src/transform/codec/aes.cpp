/*
 * Enciphers and deciphers buffers in place with AES-256, keeping their length. aes256ExpandKey
 * must fill an Aes256Key first; it stores the round keys for both directions, each as words for
 * the table code and as bytes for the AES instructions. aesEncodeBuffer and aesDecodeBuffer share
 * transformBuffer, which splits off the partial last block and sends whole blocks to
 * aes256EncryptBlocks or aes256DecryptBlocks. These pick the instruction or the table path on each
 * call. The tables are built once, on first use, and key expansion needs them on either path.
 */
#include "transform/codec/aes.h"

#include <immintrin.h>

#include <cstring>

#include "transform/digest/md5.h"

namespace batkit::transform {

namespace {

inline uint8_t rotl8(uint8_t x, int n) { return static_cast<uint8_t>((x << n) | (x >> (8 - n))); }
// Doubles x in the AES field: a bit shifted out at the top is folded back as 0x1b, so 0x80 becomes
// 0x1b.
inline uint8_t xtime(uint8_t x) { return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }
// Multiplies in the AES field by adding (XOR) the doublings of a that the bits of b select:
// gmul(0x57, 3) is 0x57 ^ 0xAE = 0xF9.
inline uint8_t gmul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}
// Zero needs its own case, since shifting a 32-bit value by 32 is undefined; the table constructor
// does pass 0.
inline uint32_t ror32(uint32_t x, int n) { return n == 0 ? x : (x >> n) | (x << (32 - n)); }

// te and td each merge a byte substitution with the column mixing that goes with it, so a round is
// four lookups and XORs per column. Table r is table 0 rotated right by r bytes, for a byte from
// row r: te[0][0] is C66363A5 and te[1][0] is A5C66363.
struct Tables {
    uint8_t sbox[256], inv[256];
    uint32_t te[4][256], td[4][256];
    Tables() {
        // S-box from the multiplicative inverse (walking the powers of 3)
        // and the affine map.
        uint8_t p = 1, q = 1;
        // Each pass multiplies p by 3 and divides q by 3, so q remains the inverse of p. After the
        // first pass p is 3 and q is 0xF6, giving sbox[3] = 0x7B. The powers of 3 reach every
        // nonzero byte before returning to 1, so the test must come at the end: p also starts at
        // 1.
        do {
            p = static_cast<uint8_t>(p ^ xtime(p));
            q = static_cast<uint8_t>(q ^ (q << 1));
            q = static_cast<uint8_t>(q ^ (q << 2));
            q = static_cast<uint8_t>(q ^ (q << 4));
            if (q & 0x80) q ^= 0x09;
            sbox[p] = static_cast<uint8_t>(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
        } while (p != 1);
        // Zero has no inverse and is never reached by the walk, so its entry is set by hand.
        sbox[0] = 0x63;
        // inv must be complete before the next loop, which reads inv[i] in index order while this
        // one fills it in S-box order.
        for (int i = 0; i < 256; ++i) inv[sbox[i]] = static_cast<uint8_t>(i);
        for (int i = 0; i < 256; ++i) {
            const uint8_t s = sbox[i], v = inv[i];
            const uint32_t e = (uint32_t{gmul(s, 2)} << 24) | (uint32_t{s} << 16) | (uint32_t{s} << 8) | gmul(s, 3);
            const uint32_t d = (uint32_t{gmul(v, 14)} << 24) | (uint32_t{gmul(v, 9)} << 16) |
                               (uint32_t{gmul(v, 13)} << 8) | gmul(v, 11);
            for (int r = 0; r < 4; ++r) {
                te[r][i] = ror32(e, 8 * r);
                td[r][i] = ror32(d, 8 * r);
            }
        }
    }
};

const Tables& tables() {
    static const Tables instance;
    return instance;
}

inline uint32_t loadBe(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
inline void storeBe(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline uint32_t subWord(const Tables& t, uint32_t w) {
    return (uint32_t{t.sbox[w >> 24]} << 24) | (uint32_t{t.sbox[(w >> 16) & 0xff]} << 16) |
           (uint32_t{t.sbox[(w >> 8) & 0xff]} << 8) | t.sbox[w & 0xff];
}

void encryptPortable(const Tables& t, const uint32_t* rk, uint8_t* b) {
    uint32_t s0 = loadBe(b) ^ rk[0], s1 = loadBe(b + 4) ^ rk[1], s2 = loadBe(b + 8) ^ rk[2], s3 = loadBe(b + 12) ^ rk[3];
    for (int r = 1; r < 14; ++r) {
        rk += 4;
        // Taking the four bytes from s0, s1, s2 and s3 performs the row shift. The results go to
        // temporaries because all four columns must be computed from the old state.
        const uint32_t t0 = t.te[0][s0 >> 24] ^ t.te[1][(s1 >> 16) & 0xff] ^ t.te[2][(s2 >> 8) & 0xff] ^ t.te[3][s3 & 0xff] ^ rk[0];
        const uint32_t t1 = t.te[0][s1 >> 24] ^ t.te[1][(s2 >> 16) & 0xff] ^ t.te[2][(s3 >> 8) & 0xff] ^ t.te[3][s0 & 0xff] ^ rk[1];
        const uint32_t t2 = t.te[0][s2 >> 24] ^ t.te[1][(s3 >> 16) & 0xff] ^ t.te[2][(s0 >> 8) & 0xff] ^ t.te[3][s1 & 0xff] ^ rk[2];
        const uint32_t t3 = t.te[0][s3 >> 24] ^ t.te[1][(s0 >> 16) & 0xff] ^ t.te[2][(s1 >> 8) & 0xff] ^ t.te[3][s2 & 0xff] ^ rk[3];
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk += 4;
    // The last round has no column mixing, so it uses the plain S-box in place of te.
    auto last = [&](uint32_t a, uint32_t bb, uint32_t c, uint32_t d, uint32_t k) {
        return ((uint32_t{t.sbox[a >> 24]} << 24) | (uint32_t{t.sbox[(bb >> 16) & 0xff]} << 16) |
                (uint32_t{t.sbox[(c >> 8) & 0xff]} << 8) | t.sbox[d & 0xff]) ^ k;
    };
    storeBe(b, last(s0, s1, s2, s3, rk[0]));
    storeBe(b + 4, last(s1, s2, s3, s0, rk[1]));
    storeBe(b + 8, last(s2, s3, s0, s1, rk[2]));
    storeBe(b + 12, last(s3, s0, s1, s2, rk[3]));
}

// Mirrors encryptPortable with rows shifted the other way (s0, s3, s2, s1). It needs the dec round
// keys: td mixes the columns before the key is added, so the inner keys must be mixed as well.
void decryptPortable(const Tables& t, const uint32_t* rk, uint8_t* b) {
    uint32_t s0 = loadBe(b) ^ rk[0], s1 = loadBe(b + 4) ^ rk[1], s2 = loadBe(b + 8) ^ rk[2], s3 = loadBe(b + 12) ^ rk[3];
    for (int r = 1; r < 14; ++r) {
        rk += 4;
        const uint32_t t0 = t.td[0][s0 >> 24] ^ t.td[1][(s3 >> 16) & 0xff] ^ t.td[2][(s2 >> 8) & 0xff] ^ t.td[3][s1 & 0xff] ^ rk[0];
        const uint32_t t1 = t.td[0][s1 >> 24] ^ t.td[1][(s0 >> 16) & 0xff] ^ t.td[2][(s3 >> 8) & 0xff] ^ t.td[3][s2 & 0xff] ^ rk[1];
        const uint32_t t2 = t.td[0][s2 >> 24] ^ t.td[1][(s1 >> 16) & 0xff] ^ t.td[2][(s0 >> 8) & 0xff] ^ t.td[3][s3 & 0xff] ^ rk[2];
        const uint32_t t3 = t.td[0][s3 >> 24] ^ t.td[1][(s2 >> 16) & 0xff] ^ t.td[2][(s1 >> 8) & 0xff] ^ t.td[3][s0 & 0xff] ^ rk[3];
        s0 = t0; s1 = t1; s2 = t2; s3 = t3;
    }
    rk += 4;
    auto last = [&](uint32_t a, uint32_t bb, uint32_t c, uint32_t d, uint32_t k) {
        return ((uint32_t{t.inv[a >> 24]} << 24) | (uint32_t{t.inv[(bb >> 16) & 0xff]} << 16) |
                (uint32_t{t.inv[(c >> 8) & 0xff]} << 8) | t.inv[d & 0xff]) ^ k;
    };
    storeBe(b, last(s0, s3, s2, s1, rk[0]));
    storeBe(b + 4, last(s1, s0, s3, s2, rk[1]));
    storeBe(b + 8, last(s2, s1, s0, s3, rk[2]));
    storeBe(b + 12, last(s3, s2, s1, s0, rk[3]));
}

#define AES_EIGHT(op, k)                      \
    b0 = op(b0, k); b1 = op(b1, k);           \
    b2 = op(b2, k); b3 = op(b3, k);           \
    b4 = op(b4, k); b5 = op(b5, k);           \
    b6 = op(b6, k); b7 = op(b7, k);

// Eight blocks at a time so the round instructions overlap, then singles.
template <bool kEncrypt>
BATKIT_SIMD("aes,sse2")
void blocksAesNi(const uint8_t* roundKeys, uint8_t* data, size_t blocks) {
    __m128i rk[15];
    // The aligned load requires round keys on a 16-byte boundary, which alignas in Aes256Key
    // provides for encBytes and decBytes. The data may lie anywhere and is loaded unaligned.
    for (int i = 0; i < 15; ++i) rk[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys + 16 * i));
    __m128i* p = reinterpret_cast<__m128i*>(data);
    for (; blocks >= 8; blocks -= 8, p += 8) {
        __m128i b0 = _mm_xor_si128(_mm_loadu_si128(p), rk[0]);
        __m128i b1 = _mm_xor_si128(_mm_loadu_si128(p + 1), rk[0]);
        __m128i b2 = _mm_xor_si128(_mm_loadu_si128(p + 2), rk[0]);
        __m128i b3 = _mm_xor_si128(_mm_loadu_si128(p + 3), rk[0]);
        __m128i b4 = _mm_xor_si128(_mm_loadu_si128(p + 4), rk[0]);
        __m128i b5 = _mm_xor_si128(_mm_loadu_si128(p + 5), rk[0]);
        __m128i b6 = _mm_xor_si128(_mm_loadu_si128(p + 6), rk[0]);
        __m128i b7 = _mm_xor_si128(_mm_loadu_si128(p + 7), rk[0]);
        for (int r = 1; r < 14; ++r) {
            if constexpr (kEncrypt) {
                AES_EIGHT(_mm_aesenc_si128, rk[r])
            } else {
                AES_EIGHT(_mm_aesdec_si128, rk[r])
            }
        }
        if constexpr (kEncrypt) {
            AES_EIGHT(_mm_aesenclast_si128, rk[14])
        } else {
            AES_EIGHT(_mm_aesdeclast_si128, rk[14])
        }
        _mm_storeu_si128(p, b0);
        _mm_storeu_si128(p + 1, b1);
        _mm_storeu_si128(p + 2, b2);
        _mm_storeu_si128(p + 3, b3);
        _mm_storeu_si128(p + 4, b4);
        _mm_storeu_si128(p + 5, b5);
        _mm_storeu_si128(p + 6, b6);
        _mm_storeu_si128(p + 7, b7);
    }
    // Takes the blocks left over, at most seven: 19 blocks make two passes above and three here.
    for (; blocks > 0; --blocks, ++p) {
        __m128i b = _mm_xor_si128(_mm_loadu_si128(p), rk[0]);
        for (int r = 1; r < 14; ++r) b = kEncrypt ? _mm_aesenc_si128(b, rk[r]) : _mm_aesdec_si128(b, rk[r]);
        b = kEncrypt ? _mm_aesenclast_si128(b, rk[14]) : _mm_aesdeclast_si128(b, rk[14]);
        _mm_storeu_si128(p, b);
    }
}

#undef AES_EIGHT

// Shared by both directions (encrypt: cipher, else inverse cipher): whole
// blocks, then the stolen last block.
void transformBuffer(const Aes256Key& key, uint8_t* data, size_t n, bool encrypt, Accel accel) {
    // The direction is a parameter, not taken from encrypt, because the short-buffer case
    // enciphers in both directions.
    auto blocks = [&](bool enc, uint8_t* p, size_t count) {
        if (enc) aes256EncryptBlocks(key, p, count, accel);
        else aes256DecryptBlocks(key, p, count, accel);
    };
    const size_t m = n / 16, k = n % 16;
    if (m == 0) {
        uint8_t pad[16] = {};
        // The pad is the enciphered zero block even when decoding; XOR with the same bytes is what
        // undoes itself. An empty buffer is left as it is.
        blocks(true, pad, 1);
        for (size_t i = 0; i < n; ++i) data[i] ^= pad[i];
        return;
    }
    if (k == 0) {
        blocks(encrypt, data, m);
        return;
    }
    // The last whole block is held back to be combined with the partial one. With n = 37, m is 2
    // and k is 5: bytes 0-15 go through here, last starts at 16 and tail at 32. With m = 1 nothing
    // is processed here.
    blocks(encrypt, data, m - 1);
    uint8_t* last = data + 16 * (m - 1);
    uint8_t* tail = data + 16 * m;
    uint8_t x[16];
    std::memcpy(x, last, 16);
    blocks(encrypt, x, 1);
    uint8_t z[16];
    // The tail is filled up to a block with the end of x. With k = 5, z is the five tail bytes
    // followed by x[5..15]; the tail must be copied here before it is overwritten below.
    std::memcpy(z, tail, k);
    std::memcpy(z + k, x + k, 16 - k);
    blocks(encrypt, z, 1);
    // The start of x becomes the short tail and z takes the place of the last whole block. When
    // decoding, the same steps first recover the old z from last, rebuild x from the tail and the
    // end of z, and so restore both parts.
    std::memcpy(tail, x, k);
    std::memcpy(last, z, 16);
}

}  // namespace

bool aesAccelerated() {
    const CpuFeatures& f = cpuFeatures();
    return f.aes;
}

void aes256ExpandKey(const uint8_t key[32], Aes256Key& out) {
    const Tables& t = tables();
    uint32_t* w = out.enc;
    // The key gives the first 8 words; the other 52 follow from them, for 15 round keys of 4
    // words.
    for (int i = 0; i < 8; ++i) w[i] = loadBe(key + 4 * i);
    uint32_t rcon = 1;
    for (int i = 8; i < 60; ++i) {
        uint32_t temp = w[i - 1];
        if (i % 8 == 0) {
            // Every eighth word is rotated by one byte, substituted and given a round constant in
            // its top byte. The constant doubles each time, from 1 to 0x40 over the seven uses.
            temp = subWord(t, (temp << 8) | (temp >> 24)) ^ (rcon << 24);
            rcon = xtime(static_cast<uint8_t>(rcon));
        } else if (i % 8 == 4) {
            // The additional substitution halfway through each group of eight belongs to the
            // schedule for 256-bit keys.
            temp = subWord(t, temp);
        }
        w[i] = w[i - 8] ^ temp;
    }
    // Equivalent inverse cipher: round keys in reverse order, the inner ones
    // through InvMixColumns.
    for (int r = 0; r <= 14; ++r)
        for (int c = 0; c < 4; ++c) out.dec[4 * r + c] = w[4 * (14 - r) + c];
    // Only round keys 1 to 13 are mixed; the first and last are added outside the td rounds. td
    // begins with the inverse S-box, so going through sbox first cancels that and leaves the
    // column mixing alone.
    for (int i = 4; i < 56; ++i) {
        const uint32_t v = out.dec[i];
        out.dec[i] = t.td[0][t.sbox[v >> 24]] ^ t.td[1][t.sbox[(v >> 16) & 0xff]] ^
                     t.td[2][t.sbox[(v >> 8) & 0xff]] ^ t.td[3][t.sbox[v & 0xff]];
    }
    // Stored high byte first, the words give the byte order the AES instructions load, whatever
    // the machine's own order.
    for (int i = 0; i < 60; ++i) {
        storeBe(out.encBytes + 4 * i, out.enc[i]);
        storeBe(out.decBytes + 4 * i, out.dec[i]);
    }
}

std::array<uint8_t, 32> aesKeyFromPassword(std::string_view password) {
    const std::string hex = md5Hex(password);
    std::array<uint8_t, 32> key{};
    // The key is the hexadecimal text itself, not the 16 digest bytes it spells; the copy relies
    // on that text having 32 characters.
    std::memcpy(key.data(), hex.data(), 32);
    return key;
}

void aes256EncryptBlocks(const Aes256Key& key, uint8_t* data, size_t blocks, Accel accel) {
    // Both paths give the same bytes, but each reads its own form of the key: encBytes here, the
    // enc words below.
    if (accel != Accel::Portable && aesAccelerated()) {
        blocksAesNi<true>(key.encBytes, data, blocks);
        return;
    }
    const Tables& t = tables();
    for (size_t i = 0; i < blocks; ++i) encryptPortable(t, key.enc, data + 16 * i);
}

void aes256DecryptBlocks(const Aes256Key& key, uint8_t* data, size_t blocks, Accel accel) {
    if (accel != Accel::Portable && aesAccelerated()) {
        // _mm_aesdec_si128 also follows the equivalent inverse cipher, so it takes decBytes and
        // not encBytes in reverse.
        blocksAesNi<false>(key.decBytes, data, blocks);
        return;
    }
    const Tables& t = tables();
    for (size_t i = 0; i < blocks; ++i) decryptPortable(t, key.dec, data + 16 * i);
}

void aesEncodeBuffer(const Aes256Key& key, uint8_t* data, size_t n, Accel accel) {
    transformBuffer(key, data, n, true, accel);
}

void aesDecodeBuffer(const Aes256Key& key, uint8_t* data, size_t n, Accel accel) {
    transformBuffer(key, data, n, false, accel);
}

}  // namespace batkit::transform
