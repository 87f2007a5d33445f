// Base64 lines and the lenient decoder.
#include <gtest/gtest.h>

#include "common/base64_text.h"
#include "common/random_bytes.h"

#include <random>

#include "transform/codec/base64.h"

using namespace batkit::transform;

namespace {

using testdata::base64DecodeText;
using testdata::base64EncodeText;
using testdata::randomBytes;

}  // namespace

TEST(Base64, Rfc4648VectorsInLines) {
    const std::pair<std::string, std::string> cases[] = {
        {"f", "Zg==\r\n"},         {"fo", "Zm8=\r\n"},         {"foo", "Zm9v\r\n"},
        {"foob", "Zm9vYg==\r\n"}, {"fooba", "Zm9vYmE=\r\n"}, {"foobar", "Zm9vYmFy\r\n"},
    };
    for (Accel accel : {Accel::Auto, Accel::Portable})
        for (const auto& [plain, text] : cases) {
            EXPECT_EQ(base64EncodeText(plain, accel), text);
            EXPECT_EQ(base64DecodeText(text), plain);
        }
    EXPECT_EQ(base64EncodeText(""), "");
}

TEST(Base64, LineLayout) {
    // 57 bytes fill one line; the line after holds the rest; nothing follows
    // the last line end.
    for (size_t n : {1, 2, 56, 57, 58, 113, 114, 115, 1000}) {
        const std::string text = base64EncodeText(randomBytes(n, 3));
        ASSERT_EQ(text.size(), base64EncodedSize(n)) << n;
        size_t start = 0, lines = 0;
        while (start < text.size()) {
            const size_t end = text.find("\r\n", start);
            ASSERT_NE(end, std::string::npos);
            const size_t len = end - start;
            if (end + 2 < text.size()) EXPECT_EQ(len, 76u) << n;
            else EXPECT_TRUE(len >= 4 && len <= 76) << n;
            start = end + 2;
            ++lines;
        }
        EXPECT_EQ(lines, (n + 56) / 57);
    }
}

TEST(Base64, PathsAgreeAndRoundTrip) {
    for (size_t n = 0; n < 400; ++n) {
        const std::string data = randomBytes(n, static_cast<unsigned>(n));
        const std::string text = base64EncodeText(data, Accel::Portable);
        EXPECT_EQ(base64EncodeText(data, Accel::Auto), text) << n;
        if (n > 0) EXPECT_EQ(base64DecodeText(text), data) << n;
    }
    const std::string big = randomBytes(57 * 1000 + 5, 1);
    EXPECT_EQ(base64DecodeText(base64EncodeText(big)), big);
}

TEST(Base64, DecoderRules) {
    struct Case {
        std::string text;
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {"Zm9vYmFy", "foobar"},
        {"Zm9v\nYmFy", "foobar"},                // LF, CR LF, lone CR and zero bytes vanish,
        {"Z\r\nm9v\nYmFy\r\n\r\n", "foobar"},     // also inside a group and at the end
        {"Zm\r\n9vY\rmFy", "foobar"},
        {std::string("Zm9v\0YmFy", 9), "foobar"},
        {"\tZm9v\t\tYmFy", "foobar"},            // tabs are skipped at the start of a group
        {"Zm\t9", "f`="},                        // ... but count as 0 inside one
        {"+/-_", "\xfb\xff\xbf"},                // both alphabets, mixed
        {"====", std::string(1, '\0')},          // "=" first counts as 0, third ends the group
        {"QQ=x", "A"},
        {"QUI=", "AB"},
        {"*!*!", std::string(3, '\0')},          // characters outside both alphabets count as 0
        {"Zm9vY", std::nullopt},                 // a stray character fails the whole decoding
        {"Zm9vYmFy\t", std::nullopt},            // so does a trailing tab
        {"Zm9vYmFy\t\r\n", std::nullopt},
        {"QUJDREVGR0hJSktMTU5PUFFSU1RVVldY", "ABCDEFGHIJKLMNOPQRSTUVWX"},
        {"QUJDREVGR0hJSktMTU5PUFFSU1RVVldYx", std::nullopt},
        {"Zm9", std::nullopt},
        {"", std::nullopt},
        {"\r\n\r\n", std::nullopt},
    };
    for (Accel accel : {Accel::Auto, Accel::Portable})
        for (const Case& c : cases) EXPECT_EQ(base64DecodeText(c.text, accel), c.bytes) << c.text;
}

// Texts mixing long clean runs with every special character at random
// places: the vector path must decide exactly as the scalar one.
TEST(Base64, DecodePathsAgreeOnNoisyText) {
    std::mt19937 gen(17);
    const std::string specials = "=\t\r\n-_*\x80 ";
    for (int round = 0; round < 2000; ++round) {
        std::string text = base64EncodeText(randomBytes(gen() % 300, static_cast<unsigned>(round)));
        const int noise = static_cast<int>(gen() % 4);
        for (int i = 0; i < noise && !text.empty(); ++i) text[gen() % text.size()] = specials[gen() % specials.size()];
        if (gen() % 3 == 0) text.push_back(static_cast<char>(std::string("\0\r\n\tA=")[gen() % 6]));
        EXPECT_EQ(base64DecodeText(text, Accel::Auto), base64DecodeText(text, Accel::Portable)) << text;
    }
}

namespace {

// Decodes text read in pieces that end at the given cut positions, the way
// a file is read: each piece behind the carry of the one before.
std::optional<std::string> decodeInPieces(const std::string& text, const std::vector<size_t>& cuts, Accel accel) {
    std::string out;
    Base64Carry carry;
    size_t from = 0;
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const size_t to = i < cuts.size() ? cuts[i] : text.size();
        std::string piece(reinterpret_cast<const char*>(carry.chars), carry.size);
        piece += text.substr(from, to - from);
        const auto n = base64DecodePiece(reinterpret_cast<uint8_t*>(piece.data()), piece.size(), i == cuts.size(),
                                         carry, accel);
        if (!n) return std::nullopt;
        out.append(piece, 0, *n);
        from = to;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

}  // namespace

// Every way of cutting a text into two or three pieces decodes exactly as
// the whole text does, failures included (groups across cuts, tabs, line
// ends and stray characters at the cut).
TEST(Base64, DecodingInPiecesMatchesWhole) {
    std::mt19937 gen(5);
    std::vector<std::string> texts = {"Zm9vYmFy", "Z\r\nm9v\nYmFy\r\n\r\n", "\tZm9v\t\tYmFy", "Zm\t9", "Zm9vYmFy\t",
                                      "Zm9vYmFy\t\r\n", "Zm9vY", "QQ=x", "\r\n\r\n", "\t\r\n\tZm9v", ""};
    const std::string specials = "=\t\r\n-_*";
    for (int round = 0; round < 200; ++round) {
        std::string text = base64EncodeText(randomBytes(gen() % 120, static_cast<unsigned>(round)));
        for (int i = 0; i < 3 && !text.empty(); ++i) text[gen() % text.size()] = specials[gen() % specials.size()];
        if (gen() % 2) text.push_back("\t\rA"[gen() % 3]);
        texts.push_back(text);
    }
    for (Accel accel : {Accel::Auto, Accel::Portable})
        for (const std::string& text : texts) {
            const auto whole = base64DecodeText(text, accel);
            for (size_t a = 0; a <= text.size(); ++a) {
                EXPECT_EQ(decodeInPieces(text, {a}, accel), whole) << text << " cut " << a;
                const size_t b = a + gen() % (text.size() - a + 1);
                EXPECT_EQ(decodeInPieces(text, {a, b}, accel), whole) << text << " cuts " << a << "," << b;
            }
        }
}
