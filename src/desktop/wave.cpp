/*
 * Reads a RIFF sound file from a byte view into a format record and the bounds of its samples, and
 * does the arithmetic for following playback. The parser copies the format but gives only an
 * offset and size for the samples, so the caller must keep the file's bytes. waveFrames turns
 * bytes into the frames that waveLengthMs and wavePositionMs take; PlayWait compares a position
 * with a length, both in milliseconds.
 */
#include "desktop/wave.h"


namespace batkit::desktop {

namespace {

uint32_t get32(std::string_view s, size_t at) {
    uint32_t v = 0;
    // Little-endian, taken from the highest byte down. The cast keeps a char of 0x80 or more from
    // sign-extending over the bits above it.
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
    return v;
}

uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::optional<WaveFile> parseWave(std::string_view file) {
    const uint64_t n = file.size();
    if (n < 20 || file.substr(0, 4) != "RIFF" || file.substr(12, 4) != "fmt ") return std::nullopt;
    const uint64_t fmtSize = get32(file, 16);
    // The sum is made in 64 bits, so a record size near 4 GiB cannot wrap around and pass.
    if (fmtSize < 16 || 20 + fmtSize > n) return std::nullopt;

    WaveFile wave;
    wave.format.assign(file.begin() + 20, file.begin() + 20 + static_cast<size_t>(fmtSize));
    if (wave.format.size() < 18) wave.format.resize(18, 0);  // no extension: size 0
    const uint16_t extension = get16(wave.format, 16);
    // A 20-byte record that claims 22 extension bytes holds only 2, so 2 is written back and the
    // resize below keeps 20 bytes.
    if (extension > wave.format.size() - 18) {
        const auto present = static_cast<uint16_t>(wave.format.size() - 18);
        wave.format[16] = static_cast<uint8_t>(present);
        wave.format[17] = static_cast<uint8_t>(present >> 8);
    }
    wave.format.resize(18 + get16(wave.format, 16));
    wave.channels = get16(wave.format, 2);
    wave.samplesPerSecond = get16(wave.format, 4) | (static_cast<uint32_t>(get16(wave.format, 6)) << 16);
    wave.bitsPerSample = get16(wave.format, 14);

    // The condition keeps the 8-byte chunk header inside the file, and a chunk of size 0 still
    // advances pos by 8, so the walk ends.
    for (uint64_t pos = 20 + fmtSize; pos + 8 <= n;) {
        const uint64_t size = get32(file, static_cast<size_t>(pos) + 4);
        if (file.substr(static_cast<size_t>(pos), 4) == "data") {
            wave.dataOffset = static_cast<size_t>(pos + 8);
            wave.dataSize = static_cast<size_t>(size < n - pos - 8 ? size : n - pos - 8);
            return wave;
        }
        pos += size + 8;
    }
    return std::nullopt;
}

uint32_t waveFrames(uint32_t bytes, uint16_t bitsPerSample, uint16_t channels) {
    const uint32_t bytesPerSample = bitsPerSample / 8;
    if (bytesPerSample == 0 || channels == 0) return 0;
    return bytes / bytesPerSample / channels;
}

uint32_t waveLengthMs(uint32_t frames, uint32_t frequency) {
    if (frequency == 0) return 0;
    // The product needs 64 bits: 5,000,000 frames give 5,000,000,000, which at 44100 Hz is 113378
    // ms.
    return static_cast<uint32_t>(static_cast<uint64_t>(frames) * 1000 / frequency);
}

uint32_t wavePositionMs(uint32_t frames, uint32_t frequency) {
    if (frequency == 0) return 0;
    const double ms = frames / (frequency / 1000.0);
    // Converting a double beyond the 32-bit range is undefined, so such a position is held at the
    // maximum.
    return ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

bool PlayWait::finished(uint32_t positionMs, uint32_t lengthMs) {
    if (positionMs >= lengthMs) return true;
    if (positionMs == last) {
        // The 101st repeat raises the count to 101 and the next one ends the wait. As last starts
        // at 0, a first reading of 0 already counts as a repeat.
        if (unchanged > 100) return true;
        ++unchanged;
    } else {
        last = positionMs;
        unchanged = 0;
    }
    return false;
}

}  // namespace batkit::desktop
