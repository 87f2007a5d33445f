#include "transform/codec/base64.h"

#include <immintrin.h>

#include <cstring>

namespace batkit::transform {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct EncodeTable {
    uint8_t pairs[4096][2];  // 12 bits to two characters
    EncodeTable() {
        for (int i = 0; i < 4096; ++i) {
            pairs[i][0] = static_cast<uint8_t>(kAlphabet[i >> 6]);
            pairs[i][1] = static_cast<uint8_t>(kAlphabet[i & 63]);
        }
    }
};

const EncodeTable& encodeTable() {
    static const EncodeTable table;
    return table;
}

inline void encodeGroup(const EncodeTable& t, const uint8_t* in, uint8_t* out) {
    const uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out, t.pairs[v >> 12], 2);
    std::memcpy(out + 2, t.pairs[v & 0xfff], 2);
}

// Twelve bytes (of the sixteen loaded) to sixteen characters.
BATKIT_SIMD("ssse3")
inline __m128i encode12(__m128i in) {
    in = _mm_shuffle_epi8(in, _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1));
    const __m128i t0 = _mm_and_si128(in, _mm_set1_epi32(0x0fc0fc00));
    const __m128i t1 = _mm_mulhi_epu16(t0, _mm_set1_epi32(0x04000040));
    const __m128i t2 = _mm_and_si128(in, _mm_set1_epi32(0x003f03f0));
    const __m128i t3 = _mm_mullo_epi16(t2, _mm_set1_epi32(0x01000010));
    const __m128i indices = _mm_or_si128(t1, t3);
    // Offset from each 6-bit value to its character, chosen by range.
    __m128i sel = _mm_subs_epu8(indices, _mm_set1_epi8(51));
    const __m128i upper = _mm_cmpgt_epi8(_mm_set1_epi8(26), indices);
    sel = _mm_or_si128(sel, _mm_and_si128(upper, _mm_set1_epi8(13)));
    const __m128i offsets = _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                                          '0' - 52, '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    return _mm_add_epi8(_mm_shuffle_epi8(offsets, sel), indices);
}

// Whole lines of 57 bytes: four 12-byte steps with SSSE3 (each load of 16
// stays inside the line), then three groups of three.
BATKIT_SIMD("ssse3")
size_t encodeLinesSsse3(const EncodeTable& t, const uint8_t* in, size_t lines, uint8_t* out) {
    for (size_t l = 0; l < lines; ++l, in += 57, out += 78) {
        for (int s = 0; s < 4; ++s) {
            const __m128i chars = encode12(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12 * s)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * s), chars);
        }
        encodeGroup(t, in + 48, out + 64);
        encodeGroup(t, in + 51, out + 68);
        encodeGroup(t, in + 54, out + 72);
        out[76] = '\r';
        out[77] = '\n';
    }
    return lines * 78;
}

size_t encodeLinesPortable(const EncodeTable& t, const uint8_t* in, size_t lines, uint8_t* out) {
    for (size_t l = 0; l < lines; ++l, in += 57, out += 78) {
        for (int g = 0; g < 19; ++g) encodeGroup(t, in + 3 * g, out + 4 * g);
        out[76] = '\r';
        out[77] = '\n';
    }
    return lines * 78;
}

// Per character: its 6-bit value at each of the four places of a group,
// and flags: kGone for CR, LF and 0 (absent everywhere), kTab (skipped at a
// group's start), kPad for "=".
constexpr uint8_t kGone = 1, kTab = 2, kPad = 4;

struct DecodeTable {
    uint32_t shifted[4][256];
    uint8_t flags[256];
    DecodeTable() {
        for (int c = 0; c < 256; ++c) {
            uint32_t v = 0;
            if (c >= 'A' && c <= 'Z') v = static_cast<uint32_t>(c - 'A');
            else if (c >= 'a' && c <= 'z') v = static_cast<uint32_t>(c - 'a' + 26);
            else if (c >= '0' && c <= '9') v = static_cast<uint32_t>(c - '0' + 52);
            else if (c == '+' || c == '-') v = 62;
            else if (c == '/' || c == '_') v = 63;
            shifted[0][c] = v << 18;
            shifted[1][c] = v << 12;
            shifted[2][c] = v << 6;
            shifted[3][c] = v;
            flags[c] = (c == '\r' || c == '\n' || c == 0) ? kGone : c == '\t' ? kTab : c == '=' ? kPad : 0;
        }
    }
};

const DecodeTable& decodeTable() {
    static const DecodeTable table;
    return table;
}

// Sixteen characters of the standard alphabet to twelve bytes, stored as
// sixteen (the last four are scratch). false, with nothing stored, when any
// character is outside the standard alphabet (the scalar code decides).
BATKIT_SIMD("ssse3")
inline bool decode16(const uint8_t* in, uint8_t* out) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i hi = _mm_and_si128(_mm_srli_epi32(chars, 4), _mm_set1_epi8(0x0f));
    const __m128i lo = _mm_and_si128(chars, _mm_set1_epi8(0x0f));
    const __m128i loBits = _mm_shuffle_epi8(
        _mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1a, 0x1b, 0x1b, 0x1b, 0x1a), lo);
    const __m128i hiBits = _mm_shuffle_epi8(
        _mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10), hi);
    if (_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_and_si128(loBits, hiBits), _mm_setzero_si128()))) return false;
    const __m128i slash = _mm_cmpeq_epi8(chars, _mm_set1_epi8('/'));
    const __m128i roll = _mm_shuffle_epi8(_mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0),
                                          _mm_add_epi8(slash, hi));
    const __m128i values = _mm_add_epi8(chars, roll);
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i words = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    const __m128i bytes = _mm_shuffle_epi8(words, _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    return true;
}

// Runs of sixteen plain characters; returns how many were decoded.
BATKIT_SIMD("ssse3")
size_t decodeRunSsse3(const uint8_t* text, size_t size, size_t& pos, uint8_t* out, size_t o) {
    const size_t start = o;
    while (size - pos >= 16 && decode16(text + pos, out + o)) {
        pos += 16;
        o += 12;
    }
    return o - start;
}

}  // namespace

uint64_t base64EncodedSize(uint64_t n) {
    if (n == 0) return 0;
    const uint64_t chars = (n + 2) / 3 * 4;
    const uint64_t lines = (n + kBase64LineBytes - 1) / kBase64LineBytes;
    return chars + 2 * lines;
}

size_t base64EncodeLines(const uint8_t* in, size_t n, uint8_t* out, Accel accel) {
    const EncodeTable& t = encodeTable();
    const size_t lines = n / kBase64LineBytes;
    const CpuFeatures& f = cpuFeatures();
    size_t written = accel != Accel::Portable && f.ssse3 ? encodeLinesSsse3(t, in, lines, out)
                                                     : encodeLinesPortable(t, in, lines, out);
    in += lines * kBase64LineBytes;
    n -= lines * kBase64LineBytes;
    if (n == 0) return written;
    out += written;
    size_t o = 0;
    for (; n >= 3; n -= 3, in += 3, o += 4) encodeGroup(t, in, out + o);
    if (n > 0) {
        const uint8_t last[3] = {in[0], n > 1 ? in[1] : uint8_t{0}, 0};
        encodeGroup(t, last, out + o);
        out[o + 3] = '=';
        if (n == 1) out[o + 2] = '=';
        o += 4;
    }
    out[o++] = '\r';
    out[o++] = '\n';
    return written + o;
}

std::optional<size_t> base64DecodePiece(uint8_t* text, size_t size, bool last, Base64Carry& carry, Accel accel) {
    const DecodeTable& t = decodeTable();
    const bool simd = accel != Accel::Portable && cpuFeatures().ssse3;
    size_t pos = 0, o = 0;
    carry.size = 0;
    for (;;) {
        // Common groups: four characters that all count, none skipped in
        // front, no "=" at the end. The output trails the reading position.
        for (;;) {
            if (simd) o += decodeRunSsse3(text, size, pos, text, o);
            if (size - pos < 4) break;
            const uint8_t* g = text + pos;
            if ((t.flags[g[0]] & (kGone | kTab)) | (t.flags[g[1]] & kGone) | t.flags[g[2]] | t.flags[g[3]]) break;
            const uint32_t v = t.shifted[0][g[0]] | t.shifted[1][g[1]] | t.shifted[2][g[2]] | t.shifted[3][g[3]];
            pos += 4;
            text[o] = static_cast<uint8_t>(v >> 16);
            text[o + 1] = static_cast<uint8_t>(v >> 8);
            text[o + 2] = static_cast<uint8_t>(v);
            o += 3;
        }
        // At a group boundary: the piece is done when nothing that counts
        // is left.
        while (pos < size && (t.flags[text[pos]] & kGone)) ++pos;
        if (pos == size) return o;
        bool skippedTab = false;
        while (pos < size && (t.flags[text[pos]] & (kGone | kTab))) skippedTab |= (t.flags[text[pos++]] & kTab) != 0;
        uint8_t g[4];
        size_t have = 0;
        for (; have < 4 && pos < size; ++pos)
            if (!(t.flags[text[pos]] & kGone)) g[have++] = text[pos];
        if (have < 4) {
            if (last) return std::nullopt;
            // The group goes on in the next piece: keep its characters, or
            // one tab when only tabs were seen (text that must still fail
            // if nothing follows).
            if (have == 0 && skippedTab) g[have++] = '\t';
            std::memcpy(carry.chars, g, have);
            carry.size = have;
            return o;
        }
        const uint32_t v = t.shifted[0][g[0]] | t.shifted[1][g[1]] | t.shifted[2][g[2]] | t.shifted[3][g[3]];
        text[o++] = static_cast<uint8_t>(v >> 16);
        if (!(t.flags[g[2]] & kPad)) {
            text[o++] = static_cast<uint8_t>(v >> 8);
            if (!(t.flags[g[3]] & kPad)) text[o++] = static_cast<uint8_t>(v);
        }
    }
}

}  // namespace batkit::transform
