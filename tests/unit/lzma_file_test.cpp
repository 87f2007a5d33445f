// The LZMA packed-file layout and its failure cases.
#include <gtest/gtest.h>

#include "common/lzma_memory.h"
#include "common/random_bytes.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "transform/lzma/lzma_file.h"
#include "transform/lzma/lzma_sdk.h"

using namespace batkit::transform;

namespace {

using testdata::randomBytes;

std::optional<std::string> pack(const std::string& in) { return testdata::lzmaPackString(in); }

std::optional<std::string> unpack(const std::string& file) { return testdata::lzmaUnpackString(file); }

std::string fromHex(const char* hex) {
    std::string out;
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2)
        out += static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return out;
}

// Packs in with the match finder on the encoder's thread (1) or on its own
// threads (2), through the streaming interface in pieces of odd sizes.
std::string packWithThreads(const std::string& in, int threads) {
    struct Context {
        const std::string& in;
        size_t at;
        std::string out;
    } c{in, 0, {}};
    const auto read = [](void* p, unsigned char* buf, size_t* size) {
        auto& c = *static_cast<Context*>(p);
        const size_t n = std::min({*size, c.in.size() - c.at, size_t{70001}});
        std::memcpy(buf, c.in.data() + c.at, n);
        c.at += n;
        *size = n;
        return 0;
    };
    const auto write = [](void* p, const unsigned char* buf, size_t size) {
        static_cast<Context*>(p)->out.append(reinterpret_cast<const char*>(buf), size);
        return 0;
    };
    EXPECT_EQ(batkit_lzma_encode_stream_threads(read, write, &c, threads), 0);
    return c.out;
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

// Files packed by earlier encoders keep restoring: one written by the
// program's first encoder and an LZMA-alone stream with an end marker and
// an 8 MiB dictionary, put into the packed layout.
TEST(LzmaFile, RestoresFilesOfOtherEncoders) {
    std::string text;
    for (int i = 0; i < 150; ++i)
        text += "record " + std::to_string(i * i % 997) + " of the fixture, " +
                std::string(static_cast<size_t>(i % 7), static_cast<char>('a' + i % 10)) + "\n";
    ASSERT_EQ(text.size(), 4618u);
    const char* const files[] = {
        "5d000000010039194891b1a3b6c86ed839931068d946d8864cd5c2b984862830aafdfc8dc61d13a775c066a9d6895da8355c"
        "c2dcd60d9bdc7503611f008b66ee4f3a0dfa044ae2b2c5c294305732fa729ae5c61cf6acb98fec0f88ec3f38489fa60bfb88"
        "6f1778af3a87fc9e44c93850ecb0250795eb30397ef75740641b836e89cf41092709dd8d9b4b828c76a74e2d65d71651f541"
        "bba2e4c7e7c20097e1482abaf506f50640f989f2c7cc6257fffe9829fed5a65f2c1fa7d10c847509e4fbda568e57fb876520"
        "4ed9f4e2540624d74e3394111d673506486c195476e2b2df4ea7efd1a16527af035c2471a901eb91d2a5598487ff51045068"
        "eada735b300d14707fea4c0fb6d6a33cc6c82a342911e46c2a9225044b5145d87377c15f0c1e91958e4208e3e345f4419657"
        "b732e111dc9c7d1ed2c34185cea03f4d2be90dacb4b310c13b36d7a51e4359d6dd35693bb280a2caee705f3cdeff9d8b32a9"
        "883114db450087d69aed1bb8298f14d1d7f94dce0ac3140cec17d9746aaf254812d2ed6eb63f2e3864e818f3e5acf8c52f1f"
        "ac5cf4cdd3d5ea62b9d64c9bd12e2db88158eff415fcb399215cf211ad8b8ded208ad4a0e886d7e126c04e636c77b02bcdd1"
        "96093922e42045f817c710a89c3e54e9f210eb534af5f436f7ac4ec0ee5fdb46cd0d95db255a1c4c10e28bce449c9c9f4e9d"
        "4ec29d030c66b9dd6e5a202bf9afa038ffc7c2b696ff594ad3a5141ad05b527a25c64757d1630cfe048011cda9e09a7bff74"
        "54dd6b8dc6f330ef62f1ad757a3fec92d5c3e3a18de54bef8654192eabd5504126a53eca0f898653f745d97b21fed634f35e"
        "42ced9a85cdb964e207f297acec8c614717f760a220d94c3aabae36619670395a216cc0a947842c83108a909ada80a120000",
        "5d000080000039194891b1a3b6c86ed839931068d946d8864cd5c2b984862830aafdfc8dc61d13a775c066a9d6895da8355c"
        "c2dcd60d9bdc7503611f008b66ee4f3a0dfa044ae2b2c5c294305732fa729ae5c61cf6acb98fec0f88ec3f38489fa60bfb88"
        "6f1778af3a87fc9e44c93850ecb0250795eb30397ef75740641b836e89cf41092709dd8d9b4b828c76a74e2d65d71651f541"
        "bba2e4c7e7c20097e1482abaf506f50640f989f2c7cc6257fffe9829fed5a65f2c1fa7d10c847509e4fbda568e57fb876520"
        "4ed9f4e2540624d74e3394111d673506486c195476e2b2df4ea7efd1a16527af035c2471a901eb91d2a5598487ff51045068"
        "eada735b300d14707fea4c0fb6d6a33cc6c82a342911e46c2a9225044b5145d87377c15f0c1e91958e4208e3e345f4419657"
        "b732e111dc9c7d1ed2c34185cea03f4d2be90dacb4b310c13b36d7a51e4359d6dd35693bb280a2caee705f3cdeff9d8b32a9"
        "883114db450087d69aed1bb8298f14d1d7f94dce0ac3140cec17d9746aaf254812d2ed6eb63f2e3864e818f3e5acf8c52f1f"
        "ac5cf4cdd3d5ea62b9d64c9bd12e2db88158eff415fcb399215cf211ad8b8ded208ad4a0e886d7e126c04e636c77b02bcdd1"
        "96093922e42045f817c710a89c3e54e9f210eb534af5f436f7ac4ec0ee5fdb46cd0d95db255a1c4c10e28bce449c9c9f4e9d"
        "4ec29d030c66b9dd6e5a202bf9afa038ffc7c2b696ff594ad3a5141ad05b527a25c64757d1630cfe048011cda9e09a7bff74"
        "54dd6b8dc6f330ef62f1ad757a3fec92d5c3e3a18de54bef8654192eabd5504126a53eca0f898653f745d97b21fed634f35e"
        "42ced9a85cdb964e207f297acec8c614717f760a220d94c3aabae36619670395a216cc0a947842c83108ae728b407fff4a6c"
        "42000a120000",
    };
    for (const char* hex : files) EXPECT_EQ(unpack(fromHex(hex)), text);
}

// The packed bytes do not depend on the machine: the match finder on its
// own threads gives exactly the stream it gives on the encoder's thread, and
// the same on every run, for text, random bytes and a mixture of both.
TEST(LzmaFile, MatchFinderThreadsDoNotChangeTheBytes) {
    std::string text;
    std::mt19937 gen(11);
    while (text.size() < 600000) text += "entry " + std::to_string(gen() % 5000) + (gen() % 3 ? " ok\n" : " failed\n");
    const std::string mixed = text.substr(0, 200000) + randomBytes(150000, 12) + text;
    for (const std::string* in : {&std::as_const(text), &mixed}) {
        const std::string threaded = packWithThreads(*in, 2);
        EXPECT_EQ(threaded.substr(0, 5), std::string("\x5d\x00\x00\x00\x01", 5));
        EXPECT_EQ(packWithThreads(*in, 1), threaded) << in->size();
        EXPECT_EQ(packWithThreads(*in, 2), threaded) << in->size();
        const auto file = pack(*in);  // the packed file holds the threaded stream
        ASSERT_TRUE(file);
        EXPECT_EQ(file->substr(0, file->size() - 4), threaded);
    }
}

namespace {

// Text whose repeats all lie within a few KiB, packed and then given an
// 8 KiB dictionary in its properties, so that small windows wrap many times.
struct SmallDictionaryFile {
    std::string text;
    std::string props;
    std::string stream;
};

const SmallDictionaryFile& smallDictionaryFile() {
    static const SmallDictionaryFile file = [] {
        SmallDictionaryFile f;
        for (int i = 0; f.text.size() < 60000; ++i)
            f.text += "entry " + std::to_string(i % 97) + " value " + std::to_string(i / 50) + "\n";
        const std::string packed = *pack(f.text);
        f.props = packed.substr(0, 5);
        f.props.replace(1, 4, std::string("\x00\x20\x00\x00", 4));  // 8 KiB
        f.stream = packed.substr(5, packed.size() - 9);
        return f;
    }();
    return file;
}

// A writer that writes as late as the decoder lets it: a stretch is copied
// out only when the decoder waits for it (or at the end), so a decoder that
// reused window bytes before waiting would leave wrong bytes behind.
struct LateWriter {
    std::vector<std::pair<const uint8_t*, size_t>> pending;
    std::string out;
    size_t puts = 0, failPut = 0, failWait = 0, waits = 0;
    bool failed = false;
    size_t putsAfterFailure = 0;

    bool flushTo(uint64_t total) {
        size_t i = 0;
        for (; i < pending.size() && out.size() < total; ++i)
            out.append(reinterpret_cast<const char*>(pending[i].first), pending[i].second);
        pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(i));
        return out.size() >= total;
    }
    LzmaWindowOutput output() {
        return {[this](const uint8_t* p, size_t n) {
                    if (failed) ++putsAfterFailure;
                    if (++puts == failPut) failed = true;
                    if (failed) return false;
                    pending.emplace_back(p, n);
                    return true;
                },
                [this](uint64_t total) {
                    if (++waits == failWait) failed = true;
                    return !failed && flushTo(total);
                }};
    }
};

std::optional<uint64_t> unpackLate(const SmallDictionaryFile& f, uint64_t n, size_t slack, LateWriter& w) {
    size_t at = 0;
    auto read = [&](uint8_t* buf, size_t size, size_t& got) {
        got = std::min({size, f.stream.size() - at, size_t{4093}});
        std::memcpy(buf, f.stream.data() + at, got);
        at += got;
        return true;
    };
    return lzmaUnpackToWindow(reinterpret_cast<const uint8_t*>(f.props.data()), n, read, w.output(), slack);
}

}  // namespace

// The decoder's window holds the dictionary plus the slack; output stays
// in place until the writer is past it, through many wraps of the window,
// for outputs that end exactly at a wrap, just after one, or before the
// first.
TEST(LzmaFile, WindowOutputWaitsForTheWriterAcrossWraps) {
    const SmallDictionaryFile& f = smallDictionaryFile();
    for (size_t slack : {size_t{0}, size_t{1}, size_t{3000}, size_t{8192}}) {
        const uint64_t window = 8192 + slack;
        for (uint64_t n : {window - 5, window, window + 1, 3 * window, 3 * window + 1, uint64_t{f.text.size()}}) {
            LateWriter w;
            EXPECT_EQ(unpackLate(f, n, slack, w), n) << slack << " " << n;
            EXPECT_TRUE(w.pending.empty());  // all written before the return
            EXPECT_TRUE(w.out == f.text.substr(0, static_cast<size_t>(n))) << slack << " " << n;
        }
    }
}

// A failed write, whether put or a wait reports it, fails the whole work,
// and the decoder hands nothing over after a refused stretch.
TEST(LzmaFile, WindowOutputStopsOnAFailedWrite) {
    const SmallDictionaryFile& f = smallDictionaryFile();
    LateWriter refused;
    refused.failPut = 4;
    EXPECT_FALSE(unpackLate(f, f.text.size(), 100, refused));
    EXPECT_EQ(refused.puts, 4u);
    LateWriter failedWait;
    failedWait.failWait = 3;
    EXPECT_FALSE(unpackLate(f, f.text.size(), 100, failedWait));
    EXPECT_TRUE(failedWait.failed);
    EXPECT_EQ(failedWait.putsAfterFailure, 0u);
}
