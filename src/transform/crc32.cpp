#include "transform/crc32.h"

#include <immintrin.h>

#include <cstring>

namespace batkit {

namespace {

struct Tables {
    uint32_t t[8][256];
    Tables() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
            t[0][i] = c;
        }
        for (uint32_t i = 0; i < 256; ++i)
            for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xff];
    }
};

const Tables& tables() {
    static const Tables instance;
    return instance;
}

// Slicing by eight on the inverted register.
uint32_t updatePortable(uint32_t reg, const uint8_t* p, size_t size) {
    const Tables& tb = tables();
    while (size >= 8) {
        uint32_t lo, hi;
        std::memcpy(&lo, p, 4);
        std::memcpy(&hi, p + 4, 4);
        lo ^= reg;
        reg = tb.t[7][lo & 0xff] ^ tb.t[6][(lo >> 8) & 0xff] ^ tb.t[5][(lo >> 16) & 0xff] ^
              tb.t[4][lo >> 24] ^ tb.t[3][hi & 0xff] ^ tb.t[2][(hi >> 8) & 0xff] ^
              tb.t[1][(hi >> 16) & 0xff] ^ tb.t[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0) reg = (reg >> 8) ^ tb.t[0][(reg ^ *p++) & 0xff];
    return reg;
}

// Folding with carry-less multiplication on the inverted register: four
// 128-bit lanes folded 64 bytes at a time, then into one lane, then a
// Barrett reduction to 32 bits. size is at least 64 and a multiple of 16.
alignas(16) const uint64_t kFold4[2] = {0x0154442bd4ull, 0x01c6e41596ull};
alignas(16) const uint64_t kFold1[2] = {0x01751997d0ull, 0x00ccaa009eull};
alignas(16) const uint64_t kFold64[2] = {0x0163cd6124ull, 0};
alignas(16) const uint64_t kBarrett[2] = {0x01db710641ull, 0x01f7011641ull};

BATKIT_SIMD("pclmul,sse4.1")
inline __m128i load(const uint8_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); }

// acc folded over 128 bits onto next.
BATKIT_SIMD("pclmul,sse4.1")
inline __m128i fold(__m128i acc, __m128i next, __m128i k) {
    const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

BATKIT_SIMD("pclmul,sse4.1")
uint32_t updateClmul(uint32_t reg, const uint8_t* p, size_t size) {
    __m128i x1 = load(p), x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
    p += 64;
    size -= 64;
    while (size >= 64) {
        const __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00);
        const __m128i x6 = _mm_clmulepi64_si128(x2, k, 0x00);
        const __m128i x7 = _mm_clmulepi64_si128(x3, k, 0x00);
        const __m128i x8 = _mm_clmulepi64_si128(x4, k, 0x00);
        x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), x5), load(p));
        x2 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x2, k, 0x11), x6), load(p + 16));
        x3 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x3, k, 0x11), x7), load(p + 32));
        x4 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x4, k, 0x11), x8), load(p + 48));
        p += 64;
        size -= 64;
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    x1 = fold(x1, x2, k);
    x1 = fold(x1, x3, k);
    x1 = fold(x1, x4, k);
    while (size >= 16) {
        x1 = fold(x1, load(p), k);
        p += 16;
        size -= 16;
    }
    // 128 bits to 64.
    __m128i x2b = _mm_clmulepi64_si128(x1, k, 0x10);
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    x2b = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_xor_si128(x1, x2b);
    // Barrett reduction to 32 bits.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    x2b = _mm_and_si128(x1, mask32);
    x2b = _mm_clmulepi64_si128(x2b, k, 0x10);
    x2b = _mm_and_si128(x2b, mask32);
    x2b = _mm_clmulepi64_si128(x2b, k, 0x00);
    x1 = _mm_xor_si128(x1, x2b);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

}  // namespace

bool crc32Accelerated() {
    const CpuFeatures& f = cpuFeatures();
    return f.pclmul && f.sse41;
}

uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size, Accel accel) {
    uint32_t reg = ~crc;
    if (accel == Accel::Auto && size >= 64 && crc32Accelerated()) {
        const size_t bulk = size & ~size_t{15};
        reg = updateClmul(reg, data, bulk);
        data += bulk;
        size -= bulk;
    }
    return ~updatePortable(reg, data, size);
}

}  // namespace batkit
