/*
 * Computes SHA-1 digests, with a portable block function and one built on the processor's SHA
 * instructions. The constructor picks one of them and keeps it in a pointer, and update reaches it
 * through feedBlocks, which passes on whole 64-byte blocks only. Both functions read and leave
 * state in the same form, so the code around them does not depend on the choice. finish feeds its
 * padding through update and so uses up the object: a further digest needs a new one.
 */
#include "transform/digest/sha1.h"

#include <immintrin.h>

#include <cstring>

#include "transform/digest/block_feed.h"
#include "transform/digest/digest_text.h"

namespace batkit::transform {

namespace {

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The casts matter: a plain byte is promoted to signed int, and shifting one of 128 or more left
// by 24 would not fit.
inline uint32_t loadBe32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void blocksPortable(uint32_t state[5], const uint8_t* p, size_t count) {
    for (; count > 0; --count, p += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; ++i) w[i] = loadBe32(p + 4 * i);
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        for (int t = 0; t < 80; ++t) {
            uint32_t x;
            if (t < 16) {
                x = w[t];
            } else {
                // w is a ring of the last 16 words, so (t + 13) & 15 is the word 3 back, + 8 is 8
                // back, + 2 is 14 back and t & 15 is 16 back. At t = 16 it reads slots 13, 8, 2
                // and 0, then overwrites slot 0, the oldest.
                x = rotl(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
                w[t & 15] = x;
            }
            uint32_t f, k;
            if (t < 20) {
                // Takes the bit of c where b is 1 and that of d where b is 0.
                f = d ^ (b & (c ^ d));
                k = 0x5a827999u;
            } else if (t < 40) {
                f = b ^ c ^ d;
                k = 0x6ed9eba1u;
            } else if (t < 60) {
                // The majority of the three bits.
                f = (b & c) | (d & (b | c));
                k = 0x8f1bbcdcu;
            } else {
                f = b ^ c ^ d;
                k = 0xca62c1d6u;
            }
            // Computed before the shift below, which moves from e upwards so that each variable
            // receives the old value of its neighbour.
            const uint32_t next = rotl(a, 5) + f + e + k + x;
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = next;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

// Four rounds k (0..19) with the SHA instructions. m0 holds the message
// words of this group; the others are advanced for the groups ahead.
#define SHA1_GROUP(k, ex, ey, m0, m1, m2, m3)                       \
    ex = _mm_sha1nexte_epu32(ex, m0);                               \
    ey = abcd;                                                      \
    if ((k) >= 3 && (k) <= 18) m1 = _mm_sha1msg2_epu32(m1, m0);     \
    abcd = _mm_sha1rnds4_epu32(abcd, ex, (k) / 5);                  \
    if ((k) >= 1 && (k) <= 16) m3 = _mm_sha1msg1_epu32(m3, m0);     \
    if ((k) >= 2 && (k) <= 17) m2 = _mm_xor_si128(m2, m0);

// Runs only where sha1Accelerated() holds, as the instructions named here would fault on other
// processors.
BATKIT_SIMD("sha,ssse3,sse4.1")
void blocksShaNi(uint32_t state[5], const uint8_t* p, size_t count) {
    // Reverses all 16 bytes, which turns the words big-endian and puts the first one in the top
    // lane, where the SHA instructions expect it.
    const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    // 0x1b reverses the four lanes, so a lands on top; the same shuffle undoes it at the end.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1b);
    // The lower lanes must be zero, because the first group adds this whole register to four
    // message words.
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    for (; count > 0; --count, p += 64) {
        const __m128i abcdSave = abcd;
        const __m128i e0Save = e0;
        __m128i e1;
        __m128i m0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), mask);
        __m128i m1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), mask);
        __m128i m2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), mask);
        __m128i m3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), mask);

        // The first group adds e as it is. Later groups get theirs from sha1nexte, which rotates
        // the a of an earlier group by 30 first.
        e0 = _mm_add_epi32(e0, m0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        // e0 and e1 swap roles: one is used up while the other saves abcd for the next group. New
        // words take three groups to make: those for group 4 are begun in group 1, continued in 2
        // and finished in 3, hence the staggered limits in the macro. k / 5 selects the round
        // function, so group 5 (round 20) is the first with 1.
        SHA1_GROUP(1, e1, e0, m1, m2, m3, m0)
        SHA1_GROUP(2, e0, e1, m2, m3, m0, m1)
        SHA1_GROUP(3, e1, e0, m3, m0, m1, m2)
        SHA1_GROUP(4, e0, e1, m0, m1, m2, m3)
        SHA1_GROUP(5, e1, e0, m1, m2, m3, m0)
        SHA1_GROUP(6, e0, e1, m2, m3, m0, m1)
        SHA1_GROUP(7, e1, e0, m3, m0, m1, m2)
        SHA1_GROUP(8, e0, e1, m0, m1, m2, m3)
        SHA1_GROUP(9, e1, e0, m1, m2, m3, m0)
        SHA1_GROUP(10, e0, e1, m2, m3, m0, m1)
        SHA1_GROUP(11, e1, e0, m3, m0, m1, m2)
        SHA1_GROUP(12, e0, e1, m0, m1, m2, m3)
        SHA1_GROUP(13, e1, e0, m1, m2, m3, m0)
        SHA1_GROUP(14, e0, e1, m2, m3, m0, m1)
        SHA1_GROUP(15, e1, e0, m3, m0, m1, m2)
        SHA1_GROUP(16, e0, e1, m0, m1, m2, m3)
        SHA1_GROUP(17, e1, e0, m1, m2, m3, m0)
        SHA1_GROUP(18, e0, e1, m2, m3, m0, m1)
        SHA1_GROUP(19, e1, e0, m3, m0, m1, m2)

        e0 = _mm_sha1nexte_epu32(e0, e0Save);
        abcd = _mm_add_epi32(abcd, abcdSave);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1b));
    state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

#undef SHA1_GROUP

}  // namespace

// Must cover each feature named on blocksShaNi: SSSE3 has the byte shuffle and SSE4.1 the final
// extract.
bool sha1Accelerated() {
    const CpuFeatures& f = cpuFeatures();
    return f.sha && f.ssse3 && f.sse41;
}

Sha1::Sha1(Accel accel)
    : blocks(accel != Accel::Portable && sha1Accelerated() ? blocksShaNi : blocksPortable) {}

void Sha1::update(const uint8_t* data, size_t size) {
    length += size;
    feedBlocks(pending, pendingSize, data, size, [this](const uint8_t* p, size_t n) { blocks(state, p, n); });
}

void Sha1::finish(uint8_t digest[20]) {
    // Read before update adds the padding to length.
    const uint64_t bits = length * 8;
    uint8_t tail[72] = {0x80};
    // With 55 bytes pending, 1 byte of padding completes the block; with 56 the length no longer
    // fits and 64 are needed, which fills tail to its 72 bytes.
    const size_t padding = (pendingSize < 56 ? 56 : 120) - pendingSize;
    // High byte first, as SHA-1 stores the bit count big-endian.
    for (int i = 0; i < 8; ++i) tail[padding + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    update(tail, padding + 8);
    // The shifts write the words big-endian whatever the byte order of the machine.
    for (int i = 0; i < 5; ++i) {
        digest[4 * i] = static_cast<uint8_t>(state[i] >> 24);
        digest[4 * i + 1] = static_cast<uint8_t>(state[i] >> 16);
        digest[4 * i + 2] = static_cast<uint8_t>(state[i] >> 8);
        digest[4 * i + 3] = static_cast<uint8_t>(state[i]);
    }
}

std::string sha1Hex(std::string_view bytes, Accel accel) {
    Sha1 sha(accel);
    sha.update(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    uint8_t digest[20];
    sha.finish(digest);
    return hexLower(digest, 20);
}

}  // namespace batkit::transform
