// CRC-32 of zip and zlib: reflected polynomial 0xEDB88320, register preset
// to all ones, result inverted. Folds with carry-less multiplication when
// the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "transform/cpu_features.h"

namespace batkit {

// Continues a checksum: start with crc = 0, feed the pieces in order.
uint32_t crc32Update(uint32_t crc, const uint8_t* data, size_t size, Accel accel = Accel::Auto);

// True when Accel::Auto takes the carry-less multiplication path.
bool crc32Accelerated();

}  // namespace batkit
