// The LZMA packed-file layout and its failure cases.
#include <gtest/gtest.h>

#include "common/random_bytes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "transform/lzma_file.h"

using namespace batkit;

namespace {

using testdata::randomBytes;

std::optional<std::string> pack(const std::string& in) {
    std::string out(static_cast<size_t>(lzmaPackCapacity(in.size())), '\0');
    const auto size = lzmaPack(reinterpret_cast<const uint8_t*>(in.data()), in.size(),
                               reinterpret_cast<uint8_t*>(out.data()));
    if (!size) return std::nullopt;
    out.resize(*size);
    return out;
}

std::optional<std::string> unpack(const std::string& file) {
    const auto* p = reinterpret_cast<const uint8_t*>(file.data());
    const auto n = lzmaStoredSize(p, file.size());
    if (!n) return std::nullopt;
    std::string out(*n, '\0');
    const auto got = lzmaUnpack(p, file.size(), reinterpret_cast<uint8_t*>(out.data()), *n);
    if (!got) return std::nullopt;
    out.resize(*got);
    return out;
}

}  // namespace

TEST(LzmaFile, LayoutOfA100ByteFile) {
    const std::string in = randomBytes(100, 1);
    const auto file = pack(in);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->substr(0, 5), std::string("\x5d\x00\x00\x00\x01", 5));
    EXPECT_EQ(file->substr(file->size() - 4), std::string("\x64\x00\x00\x00", 4));
    EXPECT_EQ(unpack(*file), in);
}

TEST(LzmaFile, RoundTripsAndTheGrowthLimit) {
    std::string text;
    while (text.size() < 300000) text += "the quick brown fox " + std::to_string(text.size() % 977) + "\n";
    for (const std::string& in : {std::string("x"), text, randomBytes(10000, 2)}) {
        const auto file = pack(in);
        ASSERT_TRUE(file) << in.size();
        EXPECT_LE(file->size(), in.size() + 512 + 4);
        EXPECT_EQ(unpack(*file), in);
    }
    EXPECT_LT(pack(text)->size(), text.size() / 10);
    // Random data grows by about 1 %: far beyond the 507-byte margin.
    EXPECT_FALSE(pack(randomBytes(1 << 20, 3)));
    EXPECT_FALSE(pack(""));
}

TEST(LzmaFile, DamagedShortOrLyingFilesFail) {
    const std::string in = randomBytes(5000, 4) + std::string(5000, 'a');
    const std::string file = *pack(in);
    auto withSize = [&](uint32_t n) {
        std::string f = file;
        for (int i = 0; i < 4; ++i) f[f.size() - 4 + i] = static_cast<char>(n >> (8 * i));
        return f;
    };
    std::string badProps = file;
    badProps[0] = static_cast<char>(0xff);
    std::string truncated = file.substr(0, file.size() / 2) + file.substr(file.size() - 4);
    const std::string cases[] = {
        "",
        "abcd",
        std::string("\x5d\x00\x00\x00\x01", 5),
        withSize(0),
        withSize(0x80000000u),
        withSize(static_cast<uint32_t>(in.size() + 1)),  // more than the stream delivers
        badProps,
        truncated,
    };
    for (const std::string& f : cases) EXPECT_FALSE(unpack(f)) << f.size();
    // A smaller stored size restores the first n bytes.
    EXPECT_EQ(unpack(withSize(100)), in.substr(0, 100));
}

// The streaming forms give the same bytes however the data is cut into
// pieces, and fail on a failed read or write or on data of the wrong length.
TEST(LzmaFile, StreamsInAnyPiecesAndStopsOnFailures) {
    std::string text;
    while (text.size() < 200000) text += "line " + std::to_string(text.size() % 1231) + " of some text\n";
    const std::string whole = *pack(text);
    std::mt19937 gen(3);
    auto reader = [&](const std::string& data, size_t& at) {
        return [&data, &at, &gen](uint8_t* buf, size_t size, size_t& got) {
            got = std::min({size, data.size() - at, size_t{1} + gen() % 777});
            std::memcpy(buf, data.data() + at, got);
            at += got;
            return true;
        };
    };
    auto collect = [](std::string& out) {
        return [&out](const uint8_t* p, size_t n) {
            out.append(reinterpret_cast<const char*>(p), n);
            return true;
        };
    };

    size_t at = 0;
    std::string packed;
    ASSERT_TRUE(lzmaPackStream(text.size(), reader(text, at), collect(packed)));
    EXPECT_EQ(packed, whole);

    const std::string stream = whole.substr(5, whole.size() - 9);
    at = 0;
    std::string restored;
    const auto props = reinterpret_cast<const uint8_t*>(whole.data());
    EXPECT_EQ(lzmaUnpackStream(props, text.size(), reader(stream, at), collect(restored)), text.size());
    EXPECT_EQ(restored, text);

    auto failingRead = [](uint8_t*, size_t, size_t& got) {
        got = 0;
        return false;
    };
    size_t calls = 0;
    auto failingWrite = [&calls](const uint8_t*, size_t) { return ++calls < 3; };
    std::string ignored;
    EXPECT_FALSE(lzmaPackStream(text.size(), failingRead, collect(ignored)));
    at = 0;
    EXPECT_FALSE(lzmaPackStream(text.size(), reader(text, at), failingWrite));
    at = 0;
    EXPECT_FALSE(lzmaPackStream(text.size() + 1, reader(text, at), collect(ignored)));  // the data is shorter
    EXPECT_FALSE(lzmaUnpackStream(props, text.size(), failingRead, collect(ignored)));
    at = 0;
    calls = 0;
    EXPECT_FALSE(lzmaUnpackStream(props, text.size(), reader(stream, at), failingWrite));
}
