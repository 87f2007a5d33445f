/*
 * Splits sample paths into extension, file name and directory and compares each part with a table
 * of expected strings. The same three functions then run with a double-byte and a UTF-8 encoding,
 * where a byte that looks like a separator may be half of a character.
 */
#include <gtest/gtest.h>

#include "text/paths.h"

using namespace batkit::text;

// The last dot after the last separator counts, unless it starts the name. A blank after the dot
// means no extension ("file.my doc"), and enclosing quotes are not part of the result.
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

TEST(Paths, FileNamePart) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\dir\\file.txt", "file.txt"}, {"C:/dir/file.txt", "file.txt"}, {"file.txt", "file.txt"},
        {"C:\\dir\\", ""}, {"C:", "C:"}, {"\"C:\\Program Files\\app.exe\"", "app.exe"}, {"\"", ""}, {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(fileNamePart(in), out) << in;
}

// The result keeps its closing separator. A "|" cuts the path back to the separator before it:
// "C:\a|b\c" gives "C:\".
TEST(Paths, PathPart) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\dir\\file.txt", "C:\\dir\\"}, {"/usr/lib/x", "/usr/lib/"}, {"C:\\dir\\", "C:\\dir\\"},
        {"file.txt", ""}, {"C:\\a|b\\c", "C:\\"}, {"C:\\", "C:\\"}, {"\"C:\\a b\\c\"", "C:\\a b\\"}, {"", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(pathPart(in), out) << in;
}

// In a double-byte code page the second byte of a character may be the
// byte of "\" (U+8868 is 95 5C in Shift JIS) or "|" (U+6B73 is 90 7C), and
// separates nothing; in UTF-8 no ASCII byte is part of another character.
TEST(Paths, WholeCharactersInMultiByteEncodings) {
    // 0x95 and 0x90 fall in the first range of lead bytes, so each takes the byte after it as the
    // second half of its character.
    const Encoding sjis = doubleByteEncoding({{0x81, 0x9F}, {0xE0, 0xFC}});
    const struct {
        const char* path;
        const char *extension, *fileName, *path_;
    } cases[] = {
        {"C:\\\x95\x5C", "", "\x95\x5C", "C:\\"},
        {"C:\\\x95\x5C\\x.\x95\x5C", "\x95\x5C", "x.\x95\x5C", "C:\\\x95\x5C\\"},
        {"\x90\x7C\\a", "", "a", "\x90\x7C\\"},
        {"a|b\\c", "", "c", ""},
    };
    // The last row has a real "|", which still cuts the path to nothing under this encoding.
    for (const auto& c : cases) {
        EXPECT_EQ(extensionPart(c.path, sjis), c.extension) << c.path;
        EXPECT_EQ(fileNamePart(c.path, sjis), c.fileName) << c.path;
        EXPECT_EQ(pathPart(c.path, sjis), c.path_) << c.path;
    }
    const Encoding utf8 = utf8Encoding();
    EXPECT_EQ(fileNamePart("C:\\\xE4\xB8\xAD\\\xE6\x96\x87.txt", utf8), "\xE6\x96\x87.txt");
    EXPECT_EQ(extensionPart("\xE6\x96\x87.\xE4\xB8\xAD", utf8), "\xE4\xB8\xAD");
}
