// The largest file the commands read, write or stream: sizes and offsets
// are counted in signed 32 bits, so a file of 2 GiB or more is out of range.
#pragma once

#include <cstdint>

namespace batkit::io {

inline constexpr uint64_t kMaxFileSize = 0x7fffffff;

}  // namespace batkit::io
