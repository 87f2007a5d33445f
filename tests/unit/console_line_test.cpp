#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "desktop/console_line.h"

using namespace batkit::desktop;
using namespace std::string_literals;

TEST(ConsoleLine, ConsoleReadRules) {
    // The line is cut at the first carriage return or NUL, while a lone line feed stays in it.
    // 0x1A turns into "\x04" only as the first character; after "a" it is kept. The s suffix is
    // needed for the NUL case, as a plain literal would end there.
    const std::pair<std::string, std::string> cases[] = {
        {"abc\r\n", "abc"},   {"\r\n", ""},         {"\x1A\r\n", "\x04"}, {"\x1A", "\x04"},
        {"a\x1A\r\n", "a\x1A"}, {"abc", "abc"},     {"\n", "\n"},         {"a\rb", "a"},
        {"ab\0cd\r\n"s, "ab"}, {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(consoleLine(in.data(), in.size()), out) << in;
}

namespace {

// Hands out the given chunks one read at a time (each cut to the capacity
// offered, the rest kept for the next read), then ends as told.
struct FakeStream {
    std::vector<std::string> chunks;
    StreamRead::Status last = StreamRead::End;
    size_t next = 0;
    // One entry per call, including the calls that find no chunk left.
    std::vector<size_t> capacities;

    StreamReader reader() {
        // The lambda holds a pointer to this object, so the FakeStream must outlive the reader and
        // stay where it is.
        return [this](char* into, size_t capacity) -> StreamRead {
            capacities.push_back(capacity);
            if (next == chunks.size()) return {last, 0};
            std::string& chunk = chunks[next];
            size_t n = std::min(capacity, chunk.size());
            std::memcpy(into, chunk.data(), n);
            chunk.erase(0, n);
            // A chunk cut short stays current, and its remainder is handed out on the next read.
            if (chunk.empty()) ++next;
            return {StreamRead::Data, n};
        };
    }
};

}  // namespace

TEST(ConsoleLine, StreamLine) {
    struct Case {
        std::vector<std::string> chunks;
        StreamRead::Status last;
        std::string line;
    };
    // A line feed ends the line and a carriage return before it is dropped, even when the two
    // arrive in separate reads. With nothing read, End gives "\x04" but Failed gives an empty
    // line; text already read is returned in both cases.
    const Case cases[] = {
        {{"first\r\nsecond\r\n"}, StreamRead::End, "first"},
        {{"first\nsecond\n"}, StreamRead::End, "first"},
        {{"fi", "rst", "\r", "\nx"}, StreamRead::End, "first"},
        {{"no line end"}, StreamRead::End, "no line end"},
        {{}, StreamRead::End, "\x04"},
        {{"\r\n"}, StreamRead::End, ""},
        {{"\n"}, StreamRead::End, ""},
        {{"partial"}, StreamRead::Failed, "partial"},
        {{}, StreamRead::Failed, ""},
        {{"a\0b\n"s}, StreamRead::End, "a"},
    };
    for (const Case& c : cases) {
        // The stream gets its own copy of the chunks, because reading erases them and the failure
        // message still needs the originals.
        FakeStream s{c.chunks, c.last};
        EXPECT_EQ(readStreamLine(s.reader()), c.line) << (c.chunks.empty() ? "(none)" : c.chunks[0]);
    }
}

TEST(ConsoleLine, StreamBufferGrowsInSteps) {
    // 10000 bytes without a line end, handed out in pieces of 3000: the
    // buffer starts at 4096 and gets 4096 more whenever fewer than 512 are free.
    std::string longLine(10000, 'x');
    FakeStream s{{longLine.substr(0, 3000), longLine.substr(3000, 3000), longLine.substr(6000, 3000),
                  longLine.substr(9000) + "\nrest"}};
    EXPECT_EQ(readStreamLine(s.reader()), longLine);
    // Stops the test here if there were too few reads, so the indexing below stays in range.
    ASSERT_GE(s.capacities.size(), 4u);
    EXPECT_EQ(s.capacities[0], 4096u);
    // The second 3000-byte chunk is cut to these 1096 bytes, and its other 1904 wait for the third
    // read.
    EXPECT_EQ(s.capacities[1], 1096u);          // 4096 - 3000: still at least 512 free
    EXPECT_EQ(s.capacities[2], 4096u);          // 96 free, grown to 4096 free
    for (size_t cap : s.capacities) EXPECT_GE(cap, 512u);
}

TEST(ConsoleLine, MaskedKeys) {
    std::u16string text;
    std::string echo;
    for (char16_t c : std::u16string(u"abc\bd")) echo += applyMaskedKey(text, c).echo;
    EXPECT_EQ(text, u"abd");
    EXPECT_EQ(echo, "***\b \b*");

    std::u16string empty;
    EXPECT_EQ(applyMaskedKey(empty, 8).echo, "\b \b");
    EXPECT_EQ(empty, u"");

    for (char16_t ignored : {0x09, 0x01, 0x0A, 0x80, 0x9F}) {
        MaskedKey k = applyMaskedKey(text, ignored);
        EXPECT_EQ(k.echo, "") << int(ignored);
        EXPECT_FALSE(k.enter || k.escape) << int(ignored);
    }
    EXPECT_EQ(applyMaskedKey(text, 0x20).echo, "*");
    EXPECT_EQ(applyMaskedKey(text, 0x7F).echo, "*");
    EXPECT_EQ(text, u"abd \x7F");

    MaskedKey enter = applyMaskedKey(text, 13);
    EXPECT_TRUE(enter.enter);
    EXPECT_EQ(enter.echo, "");
    MaskedKey escape = applyMaskedKey(text, 27);
    EXPECT_TRUE(escape.escape);
    EXPECT_EQ(escape.echo, "");
    EXPECT_EQ(text, u"abd \x7F");
}

// Letters beyond ASCII are typed like any other, one star each, a
// character outside the BMP (two units) too; Backspace takes it whole.
TEST(ConsoleLine, MaskedKeysBeyondAscii) {
    std::u16string text;
    std::string echo;
    for (char16_t c : std::u16string(u"\u00fc\u0416\U0001F600x")) echo += applyMaskedKey(text, c).echo;
    EXPECT_EQ(text, u"\u00fc\u0416\U0001F600x");
    EXPECT_EQ(echo, "****");
    applyMaskedKey(text, 8);
    applyMaskedKey(text, 8);
    EXPECT_EQ(text, u"\u00fc\u0416");
    // A high surrogate alone goes with one Backspace, and takes nothing else.
    text = u"a\xD83D";
    applyMaskedKey(text, 8);
    EXPECT_EQ(text, u"a");
}
