/*
 * Checks the media helpers of batkit::desktop by feeding them small inputs built in memory and
 * comparing exact bytes, offsets and times. The small builders in the unnamed namespace compose
 * wave files from the inside out: a format record goes into a chunk, chunks are joined, and riff
 * puts the file header in front. The wave tests follow the order in which playback needs the
 * results: parseWave finds format and data, waveFrames and waveLengthMs turn the data size into a
 * duration, and PlayWait decides when waiting ends. Outside Windows, files written by sox go
 * through the same parser.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "desktop/bmp.h"
#include "desktop/speech_text.h"
#include "desktop/wave.h"

using namespace batkit::desktop;

namespace {

// A uint8_t is promoted to int before shifting, so the top byte is cast first: 0x80 or more
// shifted by 24 would otherwise not fit a signed int.
uint32_t le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// The inverse of le32, lowest byte first: 1000 becomes E8 03 00 00.
std::string le32s(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

// The size field counts the body alone, without the 8 bytes of id and size. An odd-sized body gets
// no pad byte here; a test that wants one adds it by hand.
std::string chunk(const std::string& id, const std::string& body) { return id + le32s(body.size()) + body; }

// A 16-byte PCM format record.
std::string pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
    std::string f;
    auto put16 = [&](uint16_t v) { f += static_cast<char>(v), f += static_cast<char>(v >> 8); };
    put16(1);
    put16(channels);
    f += le32s(rate);
    // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 16 bits give 176400 and 4.
    f += le32s(rate * channels * bits / 8);
    put16(static_cast<uint16_t>(channels * bits / 8));
    put16(bits);
    return f;
}

// The RIFF size leaves out its own 8 leading bytes but includes the 4 of "WAVE", hence the 4 added
// to the chunks.
std::string riff(const std::string& chunks) { return "RIFF" + le32s(4 + chunks.size()) + "WAVE" + chunks; }

}  // namespace

TEST(Bitmap, HeadersAndRowSizes) {
    struct Case {
        uint32_t width, height, row;
    };
    // A row is 3 bytes per pixel, rounded up to a multiple of 4. Width 1366 gives 4098 bytes, so
    // 4100; width 1280 gives 3840 and needs no padding.
    for (const Case c : {Case{1920, 1080, 5760}, Case{1366, 768, 4100}, Case{1, 1, 4}, Case{2, 3, 8},
                         Case{3, 1, 12}, Case{1280, 1024, 3840}}) {
        EXPECT_EQ(bmpRowSize(c.width), c.row) << c.width;
        // The array starts out uninitialised, so bmpHeaders has to write the zero fields itself,
        // not just the ones with a value.
        std::array<uint8_t, kBmpHeaderSize> h;
        ASSERT_TRUE(bmpHeaders(c.width, c.height, h));
        const uint32_t image = c.row * c.height;
        EXPECT_EQ(h[0], 'B');
        EXPECT_EQ(h[1], 'M');
        // The file size counts both headers, 14 + 40 = 54 bytes, which is also the offset of the
        // pixels checked at byte 10.
        EXPECT_EQ(le32(&h[2]), 54 + image);
        EXPECT_EQ(le32(&h[6]), 0u);  // both reserved words
        EXPECT_EQ(le32(&h[10]), 54u);
        EXPECT_EQ(le32(&h[14]), 40u);
        EXPECT_EQ(le32(&h[18]), c.width);
        EXPECT_EQ(le32(&h[22]), c.height);
        EXPECT_EQ(le16(&h[26]), 1);
        EXPECT_EQ(le16(&h[28]), 24);
        EXPECT_EQ(le32(&h[30]), 0u);
        EXPECT_EQ(le32(&h[34]), image);
        for (int at = 38; at < 54; ++at) EXPECT_EQ(h[at], 0) << at;
    }
    std::array<uint8_t, kBmpHeaderSize> h;
    // A row takes 120000 bytes, so the image would need 4800000000, above the limit of 4294967295.
    EXPECT_FALSE(bmpHeaders(40000, 40000, h));  // more than the 32-bit size fields hold
}

TEST(SpeechText, VoiceListAndFirstName) {
    EXPECT_EQ(voiceList({}), "0");
    EXPECT_EQ(voiceList({"A", "B"}), "2,A,B");
    EXPECT_EQ(voiceList({"", "B"}), "2,,B");
    // The name is the text between the first and second comma, or up to the end. Names are not
    // escaped in the list, so one that contains a comma comes back cut.
    const std::pair<const char*, const char*> first[] = {
        {"2,A,B", "A"}, {"0", ""}, {"2,,B", ""}, {"1,Voice One", "Voice One"}, {"2,Name, with comma,B", "Name"},
    };
    for (auto [list, name] : first) EXPECT_EQ(firstVoiceName(list), name) << list;
}

TEST(SpeechText, RequestPrefix) {
    EXPECT_EQ(speechRequest("Anna", 0, "hello"), "<voice required=\"Name=Anna\"/><pitch absmiddle=\"0\"/>hello");
    // With no voice name and pitch 0 the text goes out bare. In the other two cases the markup is
    // there even when the pitch is 0 or the text is empty.
    EXPECT_EQ(speechRequest("", 0, "hello"), "hello");
    EXPECT_EQ(speechRequest("A", -3, ""), "<voice required=\"Name=A\"/><pitch absmiddle=\"-3\"/>");
}

TEST(Wave, ChunkWalk) {
    const std::string fmt = chunk("fmt ", pcmFormat(2, 44100, 16));
    const std::string data = chunk("data", "abcdefgh");
    struct Case {
        const char* what;
        std::string file;
        bool accepted;
        size_t dataOffset, dataSize;
    };
    // Data begins at 12 (RIFF header) + 24 (format chunk) + 8 (data header) = 44. The LIST chunk
    // adds 16 bytes and gives 60; the 3-byte junk chunk adds 11 and gives 55.
    const std::string plain = riff(fmt + data);
    const std::string list = riff(fmt + chunk("LIST", "INFOxxxx") + data);
    // An odd-sized chunk is followed at once by the next one (no pad byte).
    const std::string odd = riff(fmt + chunk("junk", "abc") + data);
    // The walk goes straight to the pad byte and takes it as the first letter of an id. The size
    // is then read one byte early, as 'a' 08 00 00 = 2145, which runs past the end, so the file is
    // refused.
    const std::string padded = riff(fmt + chunk("junk", "abc") + std::string(1, '\0') + data);
    // The header promises 1000 bytes but 4 follow. A data chunk is cut to what is there, while
    // another chunk that overruns the file makes parseWave refuse it.
    const std::string truncated = riff(fmt + "data" + le32s(1000) + "abcd");
    const std::vector<Case> cases = {
        {"plain", plain, true, 44, 8},
        {"LIST before data", list, true, 60, 8},
        {"odd chunk", odd, true, 55, 8},
        {"pad byte read as a chunk", padded, false, 0, 0},
        {"data cut at the end of the file", truncated, true, 44, 4},
        {"no data chunk", riff(fmt + chunk("LIST", "INFO")), false, 0, 0},
        {"chunk size past the end", riff(fmt + "LIST" + le32s(0xFFFFFFF0u) + "data"), false, 0, 0},
        {"LIST before fmt", riff(chunk("LIST", "INFO") + fmt + data), false, 0, 0},
        {"short fmt record", riff(chunk("fmt ", "12345678") + data), false, 0, 0},
        {"fmt record past the end", riff("fmt " + le32s(100) + "abcd"), false, 0, 0},
        {"MP3", "ID3\x04" + std::string(60, '\0'), false, 0, 0},
        {"OGG", "OggS" + std::string(60, '\0'), false, 0, 0},
        {"RIFF only", "RIFF", false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto wave = parseWave(c.file);
        // This has to be an ASSERT: the fields below are read through the optional, and a refused
        // file has none. The offsets in the refused cases are therefore never compared.
        ASSERT_EQ(wave.has_value(), c.accepted) << c.what;
        if (!wave) continue;
        EXPECT_EQ(wave->dataOffset, c.dataOffset) << c.what;
        EXPECT_EQ(wave->dataSize, c.dataSize) << c.what;
        EXPECT_EQ(wave->channels, 2) << c.what;
        EXPECT_EQ(wave->samplesPerSecond, 44100u) << c.what;
        EXPECT_EQ(wave->bitsPerSample, 16) << c.what;
        ASSERT_EQ(wave->format.size(), 18u) << c.what;  // a 16-byte record gets a zero extension size
        EXPECT_EQ(wave->format[16] | wave->format[17], 0) << c.what;
    }
}

TEST(Wave, FormatExtensionCutToTheRecord) {
    // Record of 20 bytes that claims a 22-byte extension: only 2 are there.
    std::string record = pcmFormat(1, 8000, 8) + std::string("\x16\x00", 2) + "xy";
    // The claimed extension size is 0x16 = 22, while the record holds 16 + 2 + 2 = 20 bytes.
    const auto wave = parseWave(riff(chunk("fmt ", record) + chunk("data", "ab")));
    ASSERT_TRUE(wave);
    ASSERT_EQ(wave->format.size(), 20u);
    // The size field is rewritten from 22 to 2, so that it agrees with the bytes that are passed
    // on.
    EXPECT_EQ(le16(&wave->format[16]), 2);
}

TEST(Wave, LengthAndPosition) {
    // One second of 44100 Hz 16-bit stereo.
    const uint32_t frames = waveFrames(44100 * 4, 16, 2);
    // A frame is one sample for each channel, here 4 bytes, so 176400 bytes make 44100 frames.
    EXPECT_EQ(frames, 44100u);
    EXPECT_EQ(waveLengthMs(frames, 44100), 1000u);
    EXPECT_EQ(wavePositionMs(22050, 44100), 500u);
    EXPECT_EQ(waveLengthMs(waveFrames(11025, 8, 1), 11025), 1000u);
    // Milliseconds are rounded down: 1000 / 3 gives 333.
    EXPECT_EQ(waveLengthMs(1, 3), 333u);
    EXPECT_EQ(wavePositionMs(1, 3), 333u);
    // Divisors of zero (4-bit formats, no channels, no frequency) give 0.
    EXPECT_EQ(waveFrames(100, 4, 1), 0u);
    EXPECT_EQ(waveFrames(100, 16, 0), 0u);
    EXPECT_EQ(waveLengthMs(100, 0), 0u);
    EXPECT_EQ(wavePositionMs(100, 0), 0u);
    // The true result, 4294967295000 ms, does not fit 32 bits and is held at the maximum. A
    // wrapped product would give 4294966296 instead.
    EXPECT_EQ(wavePositionMs(0xFFFFFFFFu, 1), 0xFFFFFFFFu);
}

TEST(Wave, WaitEndsAtLengthOrAfter102UnchangedReadings) {
    PlayWait moving;
    EXPECT_FALSE(moving.finished(0, 1000));
    EXPECT_FALSE(moving.finished(500, 1000));
    EXPECT_TRUE(moving.finished(1000, 1000));

    PlayWait stuck;
    int readings = 0;
    while (!stuck.finished(0, 1000)) ++readings;
    // The loop counts the calls that returned false; the one that returned true is added here.
    EXPECT_EQ(readings + 1, 102);

    // A movement starts the count again.
    PlayWait restarted;
    // 90 readings stay below the limit. If the count were carried over, the wait at 8 would end
    // long before another 102 readings.
    for (int i = 0; i < 90; ++i) EXPECT_FALSE(restarted.finished(7, 1000));
    EXPECT_FALSE(restarted.finished(8, 1000));
    // Starts at 1 for the reading that moved to 8. The final true call is not counted, so 8 is
    // read 103 times: one movement and 102 unchanged readings.
    readings = 1;
    while (!restarted.finished(8, 1000)) ++readings;
    EXPECT_EQ(readings, 102);
}

#ifndef _WIN32
namespace {

// Reads the raw bytes without skipping white space. A file that cannot be opened gives an empty
// string.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

// Files written by a real wave writer (sox), read back by the parser.
TEST(Wave, FilesMadeBySox) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    char dirTemplate[] = "/tmp/batkit-wave-XXXXXX";
    // mkdtemp replaces the X letters in place, so the template is a writable array and is copied
    // to dir only afterwards.
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    struct Case {
        const char* name;
        const char* options;
        uint16_t channels, bits;
        uint32_t rate;
        size_t frames;  // in 0.1 seconds
        size_t formatSize;  // bytes handed to the device
    };
    const Case cases[] = {
        {"m8.wav", "-r 8000 -c 1 -b 8", 1, 8, 8000, 800, 18},
        {"s16.wav", "-r 44100 -c 2 -b 16", 2, 16, 44100, 4410, 18},
        {"m16.wav", "-r 22050 -c 1 -b 16", 1, 16, 22050, 2205, 18},
        // More than two channels: an extensible record (40 bytes) and a
        // "fact" chunk before "data".
        {"x24.wav", "-r 8000 -c 3 -b 24", 3, 24, 8000, 800, 40},
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        const std::string cmd = std::string("sox -n ") + c.options + " " + path + " synth 0.1 sine 440 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        const std::string file = slurp(path);
        const auto wave = parseWave(file);
        ASSERT_TRUE(wave) << c.name;
        EXPECT_EQ(wave->channels, c.channels) << c.name;
        EXPECT_EQ(wave->bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(wave->samplesPerSecond, c.rate) << c.name;
        // The four sizes are 800, 17640, 4410 and 7200 bytes. All are even, so the check that
        // follows expects nothing after the data.
        EXPECT_EQ(wave->dataSize, c.frames * c.channels * c.bits / 8) << c.name;
        // The writer adds a pad byte after odd-sized data.
        EXPECT_EQ(file.size() - (wave->dataOffset + wave->dataSize), wave->dataSize % 2) << c.name;
        EXPECT_EQ(wave->format.size(), c.formatSize) << c.name;
        EXPECT_EQ(waveLengthMs(waveFrames(wave->dataSize, c.bits, c.channels), c.rate), c.frames * 1000 / c.rate);

        // The same samples behind an odd-sized LIST chunk (no pad byte).
        const size_t fmtEnd = 20 + le32(reinterpret_cast<const uint8_t*>(file.data()) + 16);
        // The inserted chunk is 8 + 5 = 13 bytes long. The RIFF size is left as it was, so the
        // data must be found whole without relying on that field.
        const std::string withList =
            file.substr(0, fmtEnd) + "LIST" + le32s(5) + "INFOx" + file.substr(fmtEnd);
        const auto listed = parseWave(withList);
        ASSERT_TRUE(listed) << c.name;
        EXPECT_EQ(listed->dataOffset, wave->dataOffset + 13) << c.name;
        EXPECT_EQ(listed->dataSize, wave->dataSize) << c.name;

        // Without its "data" chunk the walk ends at the end of the file.
        EXPECT_FALSE(parseWave(file.substr(0, wave->dataOffset - 8))) << c.name;
    }
    // An OGG file from the same writer is refused.
    const std::string ogg = dir + "/tone.ogg";
    // A sox that cannot write OGG makes the command fail, and the check is then left out.
    if (std::system(("sox -n -r 44100 -c 2 " + ogg + " synth 0.1 sine 440 2>/dev/null").c_str()) == 0)
        EXPECT_FALSE(parseWave(slurp(ogg)));
    std::system(("rm -rf " + dir).c_str());
}
#endif
