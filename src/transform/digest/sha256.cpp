/*
 * Hashes a byte stream in 64-byte blocks with one of two interchangeable block functions, plain
 * C++ or SHA instructions, picked once when the object is built. Updates count the bytes and pass
 * them through feedBlocks, which shares the pending buffer with the object and calls back with
 * blocks to fold into the eight state words. Finishing sends the padding down that same path and
 * then writes the state out big-endian, so it comes last and once per message.
 */
#include "transform/digest/sha256.h"

#include <immintrin.h>

#include "transform/digest/block_feed.h"
#include "transform/digest/digest_text.h"

namespace batkit::transform {

namespace {

// The 16-byte alignment is required: the SHA path loads four constants at a time with
// _mm_load_si128, which faults on an unaligned address.
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

// n must stay within 1 to 31, since a shift by 32 is undefined; the callers use 2 to 25.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t loadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void blocksPortable(uint32_t state[8], const uint8_t* p, size_t count) {
    for (; count > 0; --count, p += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = loadBe32(p + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; ++t) {
            uint32_t x;
            if (t < 16) {
                x = w[t];
            } else {
                // w is a ring of the last 16 schedule words, so adding 1, 14 or 9 modulo 16
                // reaches back 15, 2 or 7 words. At t = 16 these are w[1], w[14] and w[9], while
                // w[0] still holds the word 16 back until it is overwritten below.
                const uint32_t w15 = w[(t + 1) & 15], w2 = w[(t + 14) & 15];
                const uint32_t s0 = rotr(w15, 7) ^ rotr(w15, 18) ^ (w15 >> 3);
                const uint32_t s1 = rotr(w2, 17) ^ rotr(w2, 19) ^ (w2 >> 10);
                x = w[t & 15] + s0 + w[(t + 9) & 15] + s1;
                w[t & 15] = x;
            }
            // g ^ (e & (f ^ g)) takes each bit from f where e has a 1 and from g where it has a 0.
            const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + (g ^ (e & (f ^ g))) + kRound[t] + x;
            // The last term is the bitwise majority of a, b and c.
            const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) | (c & (a | b)));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

// Four rounds g (0..15) with the SHA instructions. m0 holds the message
// words of this group, m3 those of the group before; m1 is completed here
// for the group after (groups 3..14), m3 is prepared for two groups ahead
// (groups 1..12).
#define SHA256_GROUP(g, m0, m1, m2, m3)                                                   \
    msg = _mm_add_epi32(m0, _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * (g)))); \
    cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);                                        \
    if ((g) >= 3 && (g) <= 14) {                                                          \
        m1 = _mm_add_epi32(m1, _mm_alignr_epi8(m0, m3, 4));                               \
        m1 = _mm_sha256msg2_epu32(m1, m0);                                                \
    }                                                                                     \
    abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(msg, 0x0e));               \
    if ((g) >= 1 && (g) <= 12) m3 = _mm_sha256msg1_epu32(m3, m0);

// Runs only on processors with all three named extensions, so the constructor asks
// sha256Accelerated() before choosing it.
BATKIT_SIMD("sha,ssse3,sse4.1")
void blocksShaNi(uint32_t state[8], const uint8_t* p, size_t count) {
    // Reverses the bytes within each 32-bit lane, doing for four words what loadBe32 does for one.
    const __m128i mask = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    // The instructions keep the state as the lanes (A, B, E, F) and (C, D, G, H).
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
    for (; count > 0; --count, p += 64) {
        // The rounds overwrite both registers, and the block's input state has to be added back
        // afterwards.
        const __m128i abefSave = abef;
        const __m128i cdghSave = cdgh;
        __m128i msg;
        __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
        __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), mask);
        __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), mask);
        __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), mask);
        // Each group shifts the register roles by one, so the order is fixed. For example, group 1
        // begins words 16 to 19 in m0, group 3 adds words 9 to 12 and completes them, and group 4
        // consumes them.
        SHA256_GROUP(0, m0, m1, m2, m3)
        SHA256_GROUP(1, m1, m2, m3, m0)
        SHA256_GROUP(2, m2, m3, m0, m1)
        SHA256_GROUP(3, m3, m0, m1, m2)
        SHA256_GROUP(4, m0, m1, m2, m3)
        SHA256_GROUP(5, m1, m2, m3, m0)
        SHA256_GROUP(6, m2, m3, m0, m1)
        SHA256_GROUP(7, m3, m0, m1, m2)
        SHA256_GROUP(8, m0, m1, m2, m3)
        SHA256_GROUP(9, m1, m2, m3, m0)
        SHA256_GROUP(10, m2, m3, m0, m1)
        SHA256_GROUP(11, m3, m0, m1, m2)
        SHA256_GROUP(12, m0, m1, m2, m3)
        SHA256_GROUP(13, m1, m2, m3, m0)
        SHA256_GROUP(14, m2, m3, m0, m1)
        SHA256_GROUP(15, m3, m0, m1, m2)
        abef = _mm_add_epi32(abef, abefSave);
        cdgh = _mm_add_epi32(cdgh, cdghSave);
    }
    // Undoes the lane order used by the rounds, so that state again holds a to h in sequence, as
    // blocksPortable leaves it.
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1b);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xb1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xf0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#undef SHA256_GROUP

}  // namespace

// Must cover every extension blocksShaNi uses: byte shuffles and alignr need SSSE3, the 16-bit
// blend SSE4.1.
bool sha256Accelerated() {
    const CpuFeatures& f = cpuFeatures();
    return f.sha && f.ssse3 && f.sse41;
}

// A request other than Portable still falls back to the plain code when the processor lacks an
// extension.
Sha256::Sha256(Accel accel)
    : blocks(accel != Accel::Portable && sha256Accelerated() ? blocksShaNi : blocksPortable) {}

void Sha256::update(const uint8_t* data, size_t size) {
    length += size;
    feedBlocks(pending, pendingSize, data, size, [this](const uint8_t* p, size_t n) { blocks(state, p, n); });
}

void Sha256::finish(uint8_t digest[32]) {
    // Taken before the padding goes through update(), which adds to length as well.
    const uint64_t bits = length * 8;
    uint8_t tail[72] = {0x80};
    // Padding fills up to 8 bytes short of a block end. With 3 bytes pending it is 53, and 3 + 53
    // + 8 = 64; with 56 pending the length no longer fits, so it is 64 and spills into a second
    // block. That is the largest case, hence the 72-byte tail.
    const size_t padding = (pendingSize < 56 ? 56 : 120) - pendingSize;
    for (int i = 0; i < 8; ++i) tail[padding + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    update(tail, padding + 8);
    for (int i = 0; i < 8; ++i) {
        digest[4 * i] = static_cast<uint8_t>(state[i] >> 24);
        digest[4 * i + 1] = static_cast<uint8_t>(state[i] >> 16);
        digest[4 * i + 2] = static_cast<uint8_t>(state[i] >> 8);
        digest[4 * i + 3] = static_cast<uint8_t>(state[i]);
    }
}

std::string sha256Hex(std::string_view bytes, Accel accel) {
    Sha256 sha(accel);
    sha.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint8_t digest[32];
    sha.finish(digest);
    return hexLower(digest, 32);
}

}  // namespace batkit::transform
