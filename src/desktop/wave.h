// Wave files for /play: the RIFF header check, the walk over the chunks
// after "fmt " to "data", and the arithmetic of the wait for the end of
// the sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace batkit::desktop {

struct WaveFile {
    // The file's wave format record as a WAVEFORMATEX: at least 18 bytes,
    // its extension size cut to the bytes the file really holds (0 for a
    // 16-byte record).
    std::vector<uint8_t> format;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint16_t bitsPerSample = 0;
    size_t dataOffset = 0;  // the samples: offset and size in the file
    size_t dataSize = 0;    // cut to the end of the file
};

// Accepts a file that begins with "RIFF" and has "fmt " at offset 12 with a
// record of at least 16 bytes, and finds the chunk "data" by stepping from
// chunk to chunk by size + 8 (no pad byte after odd sizes). Anything else,
// including a walk that reaches the end without "data", gives nothing.
std::optional<WaveFile> parseWave(std::string_view file);

// Bytes to sample frames: bytes / (bits / 8) / channels; 0 when either
// divisor is 0.
uint32_t waveFrames(uint32_t bytes, uint16_t bitsPerSample, uint16_t channels);

// The sound's length: frames * 1000 / frequency whole milliseconds.
uint32_t waveLengthMs(uint32_t frames, uint32_t frequency);

// A play position: frames / (frequency / 1000) in floating point, truncated.
uint32_t wavePositionMs(uint32_t frames, uint32_t frequency);

// The wait for the end of playback, fed one position reading every 10 ms:
// it ends when the position reaches the length, or when the position has
// stayed the same for 102 readings in a row.
struct PlayWait {
    uint32_t last = 0;
    uint32_t unchanged = 0;
    bool finished(uint32_t positionMs, uint32_t lengthMs);
};

}  // namespace batkit::desktop
