#include "transform/codec/rc4.h"

#include <cstring>

namespace batkit::transform {

Rc4State rc4Start(std::string_view key) {
    Rc4State st;
    if (key.empty()) {
        st.copy = true;
        return st;
    }
    uint32_t* s = st.s;
    for (uint32_t i = 0; i < 256; ++i) s[i] = i;
    const size_t len = key.size();
    uint32_t j = 0;
    size_t k = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        j = (j + s[i] + static_cast<uint8_t>(key[k])) & 0xff;
        if (++k == len) k = 0;
        const uint32_t t = s[i];
        s[i] = s[j];
        s[j] = t;
    }
    return st;
}

void rc4Apply(Rc4State& st, uint8_t* data, size_t size) {
    if (st.copy) return;
    // Local copies of the indices keep them in registers.
    uint32_t* s = st.s;
    uint32_t i = st.i, j = st.j;
    auto next = [&]() {
        i = (i + 1) & 0xff;
        const uint32_t si = s[i];
        j = (j + si) & 0xff;
        const uint32_t sj = s[j];
        s[i] = sj;
        s[j] = si;
        return s[(si + sj) & 0xff];
    };
    size_t n = 0;
    // Four key-stream bytes make one 32-bit word to XOR (x86 is little-endian).
    for (; n + 4 <= size; n += 4) {
        uint32_t k = next();
        k |= next() << 8;
        k |= next() << 16;
        k |= next() << 24;
        uint32_t w;
        std::memcpy(&w, data + n, 4);
        w ^= k;
        std::memcpy(data + n, &w, 4);
    }
    for (; n < size; ++n) data[n] ^= static_cast<uint8_t>(next());
    st.i = i;
    st.j = j;
}

void rc4Transform(std::string_view key, uint8_t* data, size_t size) {
    Rc4State st = rc4Start(key);
    rc4Apply(st, data, size);
}

}  // namespace batkit::transform
