/*
 * Computes padded row lengths and fills in the bitmap headers byte by byte, lowest byte first, so
 * the layout depends on neither struct packing nor the machine's byte order.
 */
#include "desktop/bmp.h"

namespace batkit::desktop {

namespace {

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

uint32_t bmpRowSize(uint32_t width) {
    // Width 5 needs 15 bytes: (15 + 3) / 4 gives 4, times 4 is 16.
    return static_cast<uint32_t>((static_cast<uint64_t>(width) * 3 + 3) / 4 * 4);
}

bool bmpHeaders(uint32_t width, uint32_t height, std::array<uint8_t, kBmpHeaderSize>& out) {
    const uint64_t row = (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4;
    const uint64_t image = row * height;
    // Width and height are signed fields, and a negative height would mean top-down rows. These
    // limits also rule out a row * height that wrapped in 64 bits. On false, out is left
    // untouched.
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF || image + kBmpHeaderSize > 0xFFFFFFFFu) return false;
    out.fill(0);
    uint8_t* p = out.data();
    p[0] = 'B';
    p[1] = 'M';
    put32(p + 2, static_cast<uint32_t>(image) + kBmpHeaderSize);  // bfSize
    put32(p + 10, kBmpHeaderSize);                                 // bfOffBits
    put32(p + 14, 40);                                             // biSize
    put32(p + 18, width);
    put32(p + 22, height);  // positive: the bottom row comes first
    put16(p + 26, 1);       // planes
    put16(p + 28, 24);      // bits per pixel
    // biCompression 0 = BI_RGB; resolution and colour counts stay 0.
    put32(p + 34, static_cast<uint32_t>(image));
    return true;
}

}  // namespace batkit::desktop
