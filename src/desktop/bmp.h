// The 24-bit bottom-up bitmap file that /screenshot writes: a 14-byte file
// header and a 40-byte information header, no colour table, then the pixel
// rows (blue, green, red) each padded with zero bytes to a multiple of 4.
#pragma once

#include <array>
#include <cstdint>

namespace batkit::desktop {

constexpr uint32_t kBmpHeaderSize = 54;

// Bytes in one stored row of a 24-bit image: width * 3 rounded up to 4.
uint32_t bmpRowSize(uint32_t width);

// Both headers for a width x height image stored bottom-up. The image size
// (row size * height) is computed in 64 bits; a size that does not fit the
// 32-bit fields gives false.
bool bmpHeaders(uint32_t width, uint32_t height, std::array<uint8_t, kBmpHeaderSize>& out);

}  // namespace batkit::desktop
