// The reasons the file layer gives, through the thread's last error, when
// it refuses a name or a file that the system itself would have taken (a
// device name, a folder where a file is read, an empty input). They are
// customer codes (bit 29 set), so no code of the system is ever mistaken
// for one of them.
#pragma once

#include <cstdint>

namespace batkit::io {

inline constexpr uint32_t kRefusedDevice = 0x20000001;    // a device, pipe or console, not a disk file
inline constexpr uint32_t kRefusedFolder = 0x20000002;    // a folder where a file was asked for
inline constexpr uint32_t kRefusedEmpty = 0x20000003;     // an empty file where bytes are needed
inline constexpr uint32_t kRefusedTooLarge = 0x20000004;  // larger than kMaxFileSize
inline constexpr uint32_t kRefusedReadOnly = 0x20000005;  // a read-only file that would be replaced
inline constexpr uint32_t kRefusedNoName = 0x20000006;    // an empty name

}  // namespace batkit::io
