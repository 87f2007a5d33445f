// The text form of a GUID as /makeguid prints it.
#pragma once

#include <cstdint>
#include <string>

namespace batkit::system {

// "{" 8-4-4-4-12 upper-case hexadecimal digits "}", every field unsigned and
// zero-padded to its width: always 38 characters.
std::string formatGuid(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t (&data4)[8]);

}  // namespace batkit::system
