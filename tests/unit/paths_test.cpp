/*
 * Checks how a path splits into folder, file name and extension, working on the text alone. Both
 * slashes separate, surrounding quotes are dropped, and a missing part gives an empty string.
 */
#include <gtest/gtest.h>

#include "text/paths.h"

using namespace batkit::text;

// Only a dot inside the file name counts, and not one that starts it. An extension containing a
// space is no extension.
TEST(Paths, ExtensionPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\dir\\file.txt", "txt"}, {"archive.tar.gz", "gz"}, {"my file.txt", "txt"},
        {"file.my doc", ""},          {"C:\\my.dir\\file", ""}, {"file.", ""},
        {".profile", ""},             {"C:\\dir\\.profile", ""}, {"\"C:\\x\\file.txt\"", "txt"},
        {"dir.d\\file", ""},          {"file.txt", "txt"},      {"", ""},
        {"a/b.c", "c"},               {"/.x", ""},              {"x", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(extensionPart(in), out) << in;
}

// A colon does not separate, so "C:" is itself a name.
TEST(Paths, FileNamePart) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\dir\\file.txt", "file.txt"}, {"C:/dir/file.txt", "file.txt"}, {"file.txt", "file.txt"},
        {"C:\\dir\\", ""}, {"C:", "C:"}, {"\"C:\\Program Files\\app.exe\"", "app.exe"}, {"\"", ""}, {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(fileNamePart(in), out) << in;
}

// The last separator is kept. A '|' ends the path early: the result stops at the separator before
// it.
TEST(Paths, PathPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\dir\\file.txt", "C:\\dir\\"}, {"/usr/lib/x", "/usr/lib/"}, {"C:\\dir\\", "C:\\dir\\"},
        {"file.txt", ""}, {"C:\\a|b\\c", "C:\\"}, {"C:\\", "C:\\"}, {"\"C:\\a b\\c\"", "C:\\a b\\"}, {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(pathPart(in), out) << in;
}
