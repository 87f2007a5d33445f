#include <gtest/gtest.h>

#include "desktop/dialog_text.h"

using namespace batkit::desktop;
using namespace std::string_literals;

TEST(DialogText, MessageBoxCheckAcceptsOnlySevenTypes) {
    // A rejected value comes back as 0. 36 is 32 + 4, so a sum of two accepted types is rejected,
    // and 2^32 + 4 would pass as 4 if it were cut to 32 bits first.
    const std::pair<int64_t, int> cases[] = {
        {0, 0},  {1, 1},   {4, 4},  {16, 16}, {32, 32},   {48, 48},          {64, 64},
        {2, 0},  {36, 0},  {5, 0},  {-1, 0},  {0x100, 0}, {(1LL << 32) + 4, 0},
    };
    for (auto [in, out] : cases) EXPECT_EQ(messageBoxCheckType(in), out) << in;
    EXPECT_NE(kSuppressedMessageBoxValue, 0);
    // MessageBox returns button identifiers from 1 (IDOK) to 11 (IDCONTINUE) and 0 on failure, so
    // a value outside them cannot be mistaken for a real answer.
    EXPECT_TRUE(kSuppressedMessageBoxValue < 1 || kSuppressedMessageBoxValue > 11);
}

TEST(DialogText, TimeoutArgumentIsAWholeNumberUpToADay) {
    const std::pair<std::string_view, std::optional<uint32_t>> cases[] = {
        {"0", 0u},           {"1", 1u},          {"86400", 86400u},   {" 30 ", 30u},  {"$1E", 30u},
        {"+5", 5u},          {"86401", std::nullopt}, {"-1", std::nullopt}, {"abc", std::nullopt},
        {"1.5", std::nullopt}, {"30s", std::nullopt}, {"4294967326", std::nullopt},  // 30 past 2^32: no wrap
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(timeoutArgument(in), out) << in;
    EXPECT_TRUE(kTimedOutMessageBoxValue < 1 || kTimedOutMessageBoxValue > 11);
    EXPECT_NE(kTimedOutMessageBoxValue, kSuppressedMessageBoxValue);
}

TEST(DialogText, FilterList) {
    // Each | becomes one NUL and three more end the list, so "||" gives five. The s suffix is
    // needed to keep the NULs inside the expected strings.
    const std::pair<std::string, std::string> cases[] = {
        {"Text|*.txt|All|*.*", "Text\0*.txt\0All\0*.*\0\0\0"s},
        {"Text|*.txt|All|*.*|", "Text\0*.txt\0All\0*.*\0\0\0\0"s},
        {"", "\0\0\0"s},
        {"Images|*.bmp;*.png", "Images\0*.bmp;*.png\0\0\0"s},
        {"||", "\0\0\0\0\0"s},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(filterList(in), out) << in;
}

TEST(DialogText, InitialDirectoryAndName) {
    struct Case {
        std::string in, directory, name;
    };
    // The last backslash splits the text and is dropped, even after a drive: C:\report.txt gives
    // "C:". A name that is not usable, such as *.txt, becomes empty while its folder stays. Names
    // are cut to 259 characters.
    const Case cases[] = {
        {"C:\\Temp\\report.txt", "C:\\Temp", "report.txt"},
        {"report.txt", "", "report.txt"},
        {"C:\\Temp\\*.txt", "C:\\Temp", ""},
        {"C:\\Temp\\", "C:\\Temp", ""},
        {"C:\\report.txt", "C:", "report.txt"},
        {"\\report.txt", "", ""},  // only a leading backslash: the whole text is the (unusable) name
        {"C:/Temp/report.txt", "", ""},  // "/" does not separate, and is forbidden in a name
        {"a\\b\\c.d", "a\\b", "c.d"},
        {"", "", ""},
        {"dir\\" + std::string(300, 'x'), "dir", std::string(259, 'x')},
    };
    for (const Case& c : cases) {
        InitialFile init = initialFile(c.in);
        EXPECT_EQ(init.directory, c.directory) << c.in;
        EXPECT_EQ(init.fileName, c.name) << c.in;
    }
}

TEST(DialogText, ForbiddenFileNameCharacters) {
    for (char c : std::string("\"\\/:*?<>|\x01\x1F\t"))
        EXPECT_FALSE(isUsableFileName("a"s + c + "b")) << int(c);
    // The byte 0xE9 is negative where char is signed, so a plain "less than 32" test would take it
    // for a control character.
    for (const char* ok : {"report.txt", "my file (1).txt", "x", "\xE9t\xE9.doc", "a;b,c=d+e[f]"})
        EXPECT_TRUE(isUsableFileName(ok)) << ok;
    EXPECT_FALSE(isUsableFileName(""));
}

TEST(DialogText, FolderInitialPathAndResult) {
    // The length decides, not the drive letter: "ab\" has three characters and keeps its backslash
    // like "C:\", while "abcd\" loses it.
    const std::pair<std::string, std::string> initial[] = {
        {"C:\\", "C:\\"},          {"C:\\Data\\", "C:\\Data"}, {"C:\\Data", "C:\\Data"},
        {"ab\\", "ab\\"},          {"abcd\\", "abcd"},         {"", ""},
        {"\\\\srv\\share\\", "\\\\srv\\share"},
        {std::string(300, 'a'), std::string(259, 'a')},
        {std::string(258, 'a') + "\\x", std::string(258, 'a')},  // the cut leaves a backslash: removed too
    };
    for (const auto& [in, out] : initial) EXPECT_EQ(initialFolder(in), out) << in;

    const std::pair<std::string, std::string> printed[] = {
        {"C:\\", "C:\\"}, {"C:\\Windows", "C:\\Windows\\"}, {"", ""}, {"\\\\srv\\share", "\\\\srv\\share\\"},
    };
    for (const auto& [in, out] : printed) EXPECT_EQ(withTrailingBackslash(in), out) << in;
}

// The same rules on the texts as the command line passed them: only ASCII
// characters take part, every other one is an ordinary letter.
TEST(DialogText, WideFormsFollowTheSameRules) {
    using namespace std::string_literals;
    EXPECT_EQ(batkit::desktop::filterList(u"\u0422|*.t|"s), u"\u0422\0*.t\0\0\0\0"s);
    const auto init = batkit::desktop::initialFile(u"C:\\\u041F\u0430\u043F\u043A\u0430\\\u0444.txt"s);
    EXPECT_EQ(init.directory, u"C:\\\u041F\u0430\u043F\u043A\u0430");
    EXPECT_EQ(init.fileName, u"\u0444.txt");
    EXPECT_TRUE(batkit::desktop::isUsableFileName(u"\u65E5\u672C \uFF1F"s));  // a fullwidth ? is a letter
    EXPECT_FALSE(batkit::desktop::isUsableFileName(u"a?b"s));
    // The limit counts UTF-16 units, not bytes: 300 Cyrillic letters are cut to 259.
    EXPECT_EQ(batkit::desktop::initialFile(std::u16string(300, u'\u0444')).fileName.size(), 259u);
    EXPECT_EQ(batkit::desktop::initialFolder(u"C:\\\u03B1\\"s), u"C:\\\u03B1");
    EXPECT_EQ(batkit::desktop::withTrailingBackslash(u"C:\\\u03B1"s), u"C:\\\u03B1\\");
}
