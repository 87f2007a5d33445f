#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transform/zip/unzip_names.h"
#include "transform/zip/zip_format.h"

using namespace batkit::transform;

namespace {

// Stands in for the OEM code page: marks each byte so that the test sees
// which conversion a name went through.
std::u16string fakeOem(std::string_view bytes) {
    std::u16string out = u"OEM:";
    for (unsigned char c : bytes) out.push_back(char16_t(c));
    return out;
}

}  // namespace

TEST(UnzipNames, Utf8OrOemCodePage) {
    struct Case {
        std::string stored;
        uint16_t flags;
        std::u16string name;
    };
    const std::vector<Case> cases = {
        {"plain.txt", 0, u"plain.txt"},
        {"caf\xC3\xA9.txt", 0, u"caf\u00E9.txt"},  // valid UTF-8 without the flag
        {"cjk\xE4\xB8\xAD.txt", kUtf8NameFlag, u"cjk\u4E2D.txt"},
        {"\xF0\x9F\x98\x80", 0, u"\U0001F600"},  // a surrogate pair
        // Bytes that are no UTF-8 and no flag: the OEM code page.
        {"raw\xE9.txt", 0, u"OEM:raw\u00E9.txt"},
        {"raw\x82.txt", 0, u"OEM:raw\u0082.txt"},
        {"\xC0\x80", 0, u"OEM:\u00C0\u0080"},         // overlong form
        {"\xED\xA0\x80", 0, u"OEM:\u00ED\u00A0\u0080"},  // a surrogate in UTF-8
        // With the flag the bytes are UTF-8 even when broken.
        {"raw\xE9.txt", kUtf8NameFlag, u"raw\uFFFD.txt"},
        {"a\xE4\xB8z", kUtf8NameFlag, u"a\uFFFDz"},
        {std::string("ab\0cd", 5), 0, u"ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(entryNameToUtf16(c.stored, c.flags, "", fakeOem), c.name) << c.stored;

    // Names are never cut, however long.
    const std::string longName = std::string(300, 'x') + "\xC3\xA9";
    EXPECT_EQ(entryNameToUtf16(longName, 0, "", fakeOem), std::u16string(300, u'x') + u"\u00E9");
    EXPECT_EQ(entryNameToUtf16("ab\xC3", 0, "", fakeOem), u"OEM:ab\u00C3");
}

// The Unicode Path field names the entry when it was written for the stored
// name; one left from another name, or that is no UTF-8, does not.
TEST(UnzipNames, UnicodePathFieldOfTheStoredName) {
    const std::string field = unicodePathField("??.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt");
    EXPECT_EQ(entryNameToUtf16("??.txt", 0, field, fakeOem), u"\u4E2D\u6587.txt");
    EXPECT_EQ(entryNameToUtf16("xx.txt", 0, field, fakeOem), u"xx.txt");
    EXPECT_EQ(entryNameToUtf16("\x82.txt", 0, unicodePathField("\x82.txt", "\xFF.txt"), fakeOem), u"OEM:\u0082.txt");
    EXPECT_EQ(entryNameToUtf16("a", 0, unicodePathField("a", "dir/../x"), fakeOem), u"dir/../x");  // name rules apply later
}

TEST(UnzipNames, PlanEntryTarget) {
    using K = EntryTarget::Kind;
    struct Case {
        std::u16string name;
        uint64_t size;
        uint32_t attributes;
        K kind;
        std::vector<std::u16string> parts;
    };
    const std::vector<Case> cases = {
        {u"a.txt", 5, 0x20, K::File, {u"a.txt"}},
        {u"dir/sub\\a.txt", 5, 0, K::File, {u"dir", u"sub", u"a.txt"}},
        {u"dir/", 0, 0, K::Folder, {u"dir"}},
        {u"dir\\", 0, 0, K::Folder, {u"dir"}},
        {u"sub", 0, 0x10, K::Folder, {u"sub"}},
        {u"sub", 3, 0x10, K::File, {u"sub"}},
        {u"sub", 0, 0x20, K::File, {u"sub"}},
        {u"/rooted//x/./y", 1, 0, K::File, {u"rooted", u"x", u"y"}},
        {u"trail. . /name. ", 1, 0, K::File, {u"trail", u"name"}},
        {u"..a/b..c", 1, 0, K::File, {u"..a", u"b..c"}},
        {u"cjk\u4E2D/\u00E9.txt", 1, 0, K::File, {u"cjk\u4E2D", u"\u00E9.txt"}},
        {u"console/a.txt", 1, 0, K::File, {u"console", u"a.txt"}},
        {u"COM0", 1, 0, K::File, {u"COM0"}},
        // Skipped: parent components, components that trimming empties,
        // characters Windows names cannot hold, devices, nothing at all.
        {u"../e", 1, 0, K::Skip, {}},
        {u"a\\..\\..\\e", 1, 0, K::Skip, {}},
        {u"x/..", 0, 0, K::Skip, {}},
        {u"... /e", 1, 0, K::Skip, {}},
        {u".. /e", 1, 0, K::Skip, {}},
        {u"C:\\e", 1, 0, K::Skip, {}},
        {u"a.txt:stream", 1, 0, K::Skip, {}},
        {u"\\\\?\\C:\\e", 1, 0, K::Skip, {}},
        {u"a\tb", 1, 0, K::Skip, {}},
        {u"q\"<>|*", 1, 0, K::Skip, {}},
        {u"CON", 1, 0, K::Skip, {}},
        {u"sub/nul.tar.gz", 1, 0, K::Skip, {}},
        {u"lpt1 .txt", 1, 0, K::Skip, {}},
        {u"Com9", 1, 0, K::Skip, {}},
        {u"COM\u00B9", 1, 0, K::Skip, {}},
        {u"conin$", 1, 0, K::Skip, {}},
        {u"CON ", 1, 0, K::Skip, {}},
        {u"", 0, 0x10, K::Skip, {}},
        {u".", 4, 0, K::Skip, {}},
        // The packed folder itself ("./" of some tools): the target.
        {u"./", 0, 0, K::Folder, {}},
        {u"/./", 0, 0, K::Folder, {}},
        {u".", 0, 0x10, K::Folder, {}},
    };
    for (const Case& c : cases) {
        const EntryTarget t = planEntryTarget(c.name, c.size, c.attributes);
        EXPECT_EQ(int(t.kind), int(c.kind)) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(t.components, c.parts) << std::string(c.name.begin(), c.name.end());
    }
}

TEST(UnzipNames, TrimTargetFolder) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"t", "t"},           {"t\\", "t"},   {"t/", "t"},         {"t ", "t"},
        {"t.", "t"},          {"t\\\\", "t"}, {"t. \\ ", "t"},      {"C:\\out\\t\\", "C:\\out\\t"},
        {"C:\\", "C:\\"},     {"C:\\\\", "C:\\"}, {"C:/ ", "C:/"}, {"\\", "\\"},
        {".", "."},           {"..", ".."},   {"t\\.", "t\\."},    {"t\\..\\", "t\\.."},
        {"", ""},             {"  ", ""},     {"\\\\srv\\share\\", "\\\\srv\\share"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(trimTargetFolder(in), out) << in;
}
