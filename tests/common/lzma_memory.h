// Packed LZMA files held in memory, for tests: the streaming pack and
// unpack functions fed from and collecting into strings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "transform/lzma/lzma_file.h"

namespace testdata {

// The whole packed file for in, or nullopt when packing fails.
inline std::optional<std::string> lzmaPackString(const std::string& in) {
    size_t at = 0;
    std::string out;
    const bool packed = batkit::transform::lzmaPackStream(
        in.size(),
        [&](uint8_t* buf, size_t size, size_t& got) {
            got = std::min(size, in.size() - at);
            std::memcpy(buf, in.data() + at, got);
            at += got;
            return true;
        },
        [&](const uint8_t* data, size_t size) {
            out.append(reinterpret_cast<const char*>(data), size);
            return true;
        });
    if (!packed) return std::nullopt;
    return out;
}

// The restored bytes of a whole packed file (its stored size read from the
// end, the stream fed in one piece), or nullopt when it does not restore.
inline std::optional<std::string> lzmaUnpackString(const std::string& file) {
    using batkit::transform::kLzmaPropsSize;
    using batkit::transform::kLzmaSizeFieldSize;
    if (file.size() < kLzmaPropsSize + kLzmaSizeFieldSize) return std::nullopt;
    const auto* p = reinterpret_cast<const uint8_t*>(file.data());
    const auto n = batkit::transform::lzmaSizeField(p + file.size() - kLzmaSizeFieldSize);
    if (!n) return std::nullopt;
    const uint8_t* stream = p + kLzmaPropsSize;
    const size_t streamSize = file.size() - kLzmaPropsSize - kLzmaSizeFieldSize;
    size_t at = 0;
    std::string out;
    const auto produced = batkit::transform::lzmaUnpackStream(
        p, *n,
        [&](uint8_t* buf, size_t size, size_t& got) {
            got = std::min(size, streamSize - at);
            std::memcpy(buf, stream + at, got);
            at += got;
            return true;
        },
        [&](const uint8_t* data, size_t size) {
            out.append(reinterpret_cast<const char*>(data), size);
            return true;
        });
    if (!produced || *produced != out.size()) return std::nullopt;
    return out;
}

}  // namespace testdata
