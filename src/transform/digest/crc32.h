// CRC-32 of zip and zlib: reflected polynomial 0xEDB88320, register preset
// to all ones, result inverted. Folds with carry-less multiplication when
// the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transform/cpu_features.h"

namespace batkit::transform {

// Continues a checksum: start with crc = 0, feed the pieces in order.
uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size, Accel accel = Accel::Auto);

// The checksum of A followed by B from the checksums of A and of B and the
// length of B (so parts of a file can be summed apart and joined in order).
uint32_t crc32Combine(uint32_t crcA, uint32_t crcB, uint64_t lengthB);

// True when Accel::Auto takes a carry-less multiplication path (on 256-bit
// registers where the processor has them).
bool crc32Accelerated();

}  // namespace batkit::transform
