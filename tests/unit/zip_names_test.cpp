#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transform/zip_names.h"

using namespace batkit::transform;

TEST(ZipNames, EntryNameBelowBase) {
    EXPECT_EQ(entryNameBelow("C:\\data\\sub\\b.txt", "C:\\data\\"), "sub\\b.txt");
    // Only the leading base goes: a later repetition of it stays.
    EXPECT_EQ(entryNameBelow("C:\\data\\mydata\\x", "C:\\data\\"), "mydata\\x");
    EXPECT_EQ(entryNameBelow("C:\\data\\\xE9t\xE9.txt", "C:\\data\\"), "\xC3\xA9t\xC3\xA9.txt");
    EXPECT_EQ(entryNameBelow("D:\\other\\x", "C:\\data\\"), "D:\\other\\x");
    EXPECT_EQ(withTrailingBackslash("C:\\data"), "C:\\data\\");
    EXPECT_EQ(withTrailingBackslash("C:\\data\\"), "C:\\data\\");
    EXPECT_EQ(withTrailingBackslash(""), "\\");
}

TEST(ZipNames, EntryNameFromArchive) {
    EXPECT_EQ(entryNameFromArchive("caf\xC3\xA9.txt"), "caf\xE9.txt");
    EXPECT_EQ(entryNameFromArchive("\xE2\x82\xAC.txt"), "?.txt");
    EXPECT_EQ(entryNameFromArchive(std::string("ab\0cd", 5)), "ab");
    // Regression (fuzzing): the overlong form of U+0000 ends the name too.
    EXPECT_EQ(entryNameFromArchive("ab\xC0\x80/../../x"), "ab");
    const std::string longName(300, 'x');
    EXPECT_EQ(entryNameFromArchive(longName), std::string(260, 'x'));
    // A two-byte sequence split by the limit loses its lead byte.
    EXPECT_EQ(entryNameFromArchive(std::string(259, 'x') + "\xC3\xA9"), std::string(259, 'x'));
}

TEST(ZipNames, PlanEntry) {
    using K = EntryPlan::Kind;
    struct Case {
        const char* name;
        uint64_t size;
        uint32_t attributes;
        K kind;
        const char* path;
    };
    const Case cases[] = {
        {"a.txt", 5, 0x20, K::File, "T\\a.txt"},
        {"dir/a.txt", 5, 0, K::File, "T\\dir\\a.txt"},
        {"sub\\", 0, 0, K::Folder, "T\\sub\\"},
        {"sub", 0, 0x10, K::Folder, "T\\sub"},
        {"sub", 0, 0x20, K::File, "T\\sub"},
        {"dir/", 0, 0, K::File, "T\\dir\\"},          // found by the file steps
        {"sub", 3, 0x10, K::File, "T\\sub"},           // has data: a file
        {"0x41ED0010", 0, 0x41ED0010, K::Folder, "T\\0x41ED0010"},
        {"../e", 1, 0, K::Skip, ""},
        {"..\\e", 1, 0, K::Skip, ""},
        {"a/../../e", 1, 0, K::Skip, ""},
        {"safe/..\\..\\e", 1, 0, K::Skip, ""},
        {"..", 0, 0x10, K::Skip, ""},
        {"x/..", 0, 0, K::Skip, ""},
        {"..a/b..", 1, 0, K::File, "T\\..a\\b.."},
        {"...", 1, 0, K::File, "T\\..."},
    };
    for (const Case& c : cases) {
        const EntryPlan p = planEntry("T\\", c.name, c.size, c.attributes);
        EXPECT_EQ(p.kind, c.kind) << c.name;
        if (c.kind != K::Skip) EXPECT_EQ(p.path, c.path) << c.name;
    }
}

TEST(ZipNames, MakeFolderPathCreatesTopDown) {
    struct Case {
        const char* path;
        std::vector<std::string> existing;
        std::vector<std::string> created;
    };
    const Case cases[] = {
        {"C:\\t\\a\\b\\", {"C:\\t"}, {"C:\\t\\a", "C:\\t\\a\\b"}},
        {"C:\\t\\a\\b", {"C:\\t", "C:\\t\\a"}, {"C:\\t\\a\\b"}},
        {"C:\\t\\a", {"C:\\t\\a"}, {}},
        {"C:\\", {}, {}},
        {"\\", {}, {}},
        {"", {}, {}},
        {"C:\\t\\a \\", {"C:\\t"}, {"C:\\t\\a"}},  // trailing space dropped before creating
        {"C:\\t\\\\", {}, {}},                        // ends with a separator after the one removed
    };
    for (const Case& c : cases) {
        std::vector<std::string> created;
        makeFolderPath(
            c.path,
            [&](const std::string& p) {
                for (const auto& e : c.existing)
                    if (e == p) return true;
                for (const auto& e : created)
                    if (e == p) return true;
                return false;
            },
            [&](const std::string& p) { created.push_back(p); });
        EXPECT_EQ(created, c.created) << c.path;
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
}
