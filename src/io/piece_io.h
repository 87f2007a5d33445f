// The callbacks through which the pipelines move bytes to and from what
// lies behind them (a file, an archive entry, a test's fake).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace batkit::io {

// Takes the next size bytes; false when they could not be kept (the
// pipeline then fails and passes nothing more on).
using PieceSink = std::function<bool(const uint8_t* data, size_t size)>;

// Fills up to capacity bytes; the count, which is below capacity only at
// the end of the data (0 after a read error, ending the data there).
using ChunkSource = std::function<size_t(uint8_t* into, size_t capacity)>;

}  // namespace batkit::io
