// What /zip writes into entry headers: names found on disk, the UTF-8
// flag, and times clamped to the DOS date range.
#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"
#include "transform/zip/zip_names.h"

using namespace batkit::transform;

TEST(ZipEntryNames, WideNamesBecomeUtf8AndLatin1KeepsItsBytes) {
    struct Case {
        std::u16string wide;
        std::string bytes;
        bool flag;
    };
    const Case cases[] = {
        {u"a.txt", "a.txt", false},
        {u"sub\\inner\\b.txt", "sub/inner/b.txt", false},  // the format's separator
        {u"caf\u00e9.txt", "caf\xC3\xA9.txt", true},
        {u"cjk\u4e2d.txt", "cjk\xE4\xB8\xAD.txt", true},
        {u"\u20ac", "\xE2\x82\xAC", true},                    // the euro sign, not the byte 0x80 as U+0080
        {u"\U0001F600.txt", "\xF0\x9F\x98\x80.txt", true},    // a surrogate pair
        {std::u16string(u"x") + char16_t(0xD800) + u"y", "x\xEF\xBF\xBDy", true},  // a lone high surrogate
        {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD", true},             // a lone low surrogate
        {u"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(entryNameFromWide(c.wide), c.bytes) << c.bytes;
        EXPECT_EQ(needsUtf8Flag(entryNameFromWide(c.wide)), c.flag) << c.bytes;
    }
    // Every Latin-1 letter gives the bytes the single-byte names always had.
    for (unsigned b = 0xA0; b <= 0xFF; ++b) {
        const std::string single(1, static_cast<char>(b));
        EXPECT_EQ(entryNameFromWide(std::u16string(1, char16_t(b))), batkit::text::latin1ToUtf8(single)) << b;
    }
}

TEST(ZipNames, ClampToZipRange) {
    const ZipTime before = clampToZipRange({1975, 6, 1, 12, 0, 0});
    EXPECT_EQ(before.year, 1980);
    EXPECT_EQ(before.month, 1);
    EXPECT_EQ(before.day, 1);
    EXPECT_EQ(before.hour + before.minute + before.second, 0);
    const ZipTime after = clampToZipRange({2150, 1, 1, 0, 0, 0});
    EXPECT_EQ(after.year, 2107);
    EXPECT_EQ(after.second, 58);
    const ZipTime inside = clampToZipRange({2040, 2, 29, 1, 2, 3});
    EXPECT_EQ(inside.year, 2040);
    EXPECT_EQ(inside.second, 3);
    // Seconds halved, rounded down; years from 1980.
    const DosDateTime dos = toDosDateTime(inside);
    EXPECT_EQ(dos.time, (1 << 11) | (2 << 5) | 1);
    EXPECT_EQ(dos.date, (60 << 9) | (2 << 5) | 29);
}
