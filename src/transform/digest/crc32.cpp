#include "transform/digest/crc32.h"

#include <immintrin.h>

#include <cstring>

namespace batkit::transform {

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

// Folds the remaining 16-byte blocks into x1 (size a multiple of 16), then
// reduces the 128 bits to the 32-bit register.
BATKIT_SIMD("pclmul,sse4.1")
uint32_t finishClmul(__m128i x1, const uint8_t* p, size_t size) {
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    while (size >= 16) {
        x1 = fold(x1, load(p), k);
        p += 16;
        size -= 16;
    }
    // 128 bits to 64.
    __m128i x2 = _mm_clmulepi64_si128(x1, k, 0x10);
    const __m128i mask32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, mask32);
    x1 = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // Barrett reduction to 32 bits.
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
    x2 = _mm_and_si128(x1, mask32);
    x2 = _mm_clmulepi64_si128(x2, k, 0x10);
    x2 = _mm_and_si128(x2, mask32);
    x2 = _mm_clmulepi64_si128(x2, k, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

BATKIT_SIMD("pclmul,sse4.1")
uint32_t updateClmul(uint32_t reg, const uint8_t* p, size_t size) {
    __m128i x1 = load(p), x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
    p += 64;
    size -= 64;
    while (size >= 64) {
        x1 = fold(x1, load(p), k);
        x2 = fold(x2, load(p + 16), k);
        x3 = fold(x3, load(p + 32), k);
        x4 = fold(x4, load(p + 48), k);
        p += 64;
        size -= 64;
    }
    k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    x1 = fold(x1, x2, k);
    x1 = fold(x1, x3, k);
    x1 = fold(x1, x4, k);
    return finishClmul(x1, p, size);
}

// The same folding on 256-bit registers: four of them hold eight 128-bit
// lanes, each folded 128 bytes ahead per step (constants for 1024 bits).
// The lanes are then folded into one in stream order. size is at least 128
// and a multiple of 16.
alignas(16) const uint64_t kFold8[2] = {0x01e88ef372ull, 0x014a7fe880ull};

BATKIT_SIMD("avx2,vpclmulqdq,pclmul,sse4.1")
inline __m256i load256(const uint8_t* q) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)); }

BATKIT_SIMD("avx2,vpclmulqdq,pclmul,sse4.1")
inline __m256i fold256(__m256i acc, __m256i next, __m256i k) {
    const __m256i lo = _mm256_clmulepi64_epi128(acc, k, 0x00);
    const __m256i hi = _mm256_clmulepi64_epi128(acc, k, 0x11);
    return _mm256_xor_si256(_mm256_xor_si256(hi, next), lo);
}

BATKIT_SIMD("avx2,vpclmulqdq,pclmul,sse4.1")
uint32_t updateVpclmul(uint32_t reg, const uint8_t* p, size_t size) {
    __m256i y1 = load256(p), y2 = load256(p + 32), y3 = load256(p + 64), y4 = load256(p + 96);
    y1 = _mm256_xor_si256(y1, _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(reg))));
    const __m256i k = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(kFold8)));
    p += 128;
    size -= 128;
    while (size >= 128) {
        y1 = fold256(y1, load256(p), k);
        y2 = fold256(y2, load256(p + 32), k);
        y3 = fold256(y3, load256(p + 64), k);
        y4 = fold256(y4, load256(p + 96), k);
        p += 128;
        size -= 128;
    }
    const __m128i k1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
    __m128i x = _mm256_castsi256_si128(y1);
    x = fold(x, _mm256_extracti128_si256(y1, 1), k1);
    x = fold(x, _mm256_castsi256_si128(y2), k1);
    x = fold(x, _mm256_extracti128_si256(y2, 1), k1);
    x = fold(x, _mm256_castsi256_si128(y3), k1);
    x = fold(x, _mm256_extracti128_si256(y3, 1), k1);
    x = fold(x, _mm256_castsi256_si128(y4), k1);
    x = fold(x, _mm256_extracti128_si256(y4, 1), k1);
    _mm256_zeroupper();
    return finishClmul(x, p, size);
}

// Product of two polynomials modulo the CRC polynomial, both in the
// reflected form the register uses (bit 31 is x^0).
uint32_t multiplyModP(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b >> 1) ^ (0xedb88320u & (0u - (b & 1)));
    }
    return product;
}

// x^(8 n) modulo the CRC polynomial: appending n zero bytes.
uint32_t shiftBytes(uint64_t n) {
    uint32_t result = 1u << 31;  // x^0
    uint32_t power = 1u << 23;   // x^8
    for (; n != 0; n >>= 1) {
        if (n & 1) result = multiplyModP(result, power);
        power = multiplyModP(power, power);
    }
    return result;
}

}  // namespace

uint32_t crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB) {
    return multiplyModP(shiftBytes(lengthB), crcA) ^ crcB;
}

bool crc32Accelerated() {
    const CpuFeatures& f = cpuFeatures();
    return f.pclmul && f.sse41;
}

uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size, Accel accel) {
    uint32_t reg = ~crc;
    if (accel != Accel::Portable && size >= 64 && crc32Accelerated()) {
        const size_t bulk = size & ~size_t{15};
        reg = accel == Accel::Auto && bulk >= 256 && cpuFeatures().vpclmul ? updateVpclmul(reg, data, bulk)
                                                                            : updateClmul(reg, data, bulk);
        data += bulk;
        size -= bulk;
    }
    return ~updatePortable(reg, data, size);
}

}  // namespace batkit::transform
