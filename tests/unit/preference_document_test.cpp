#include <gtest/gtest.h>

#include "system/preference_document.h"

using namespace batkit::prefs;

namespace {

// Parses content, writes key = value and returns the text written back.
std::string afterWrite(const std::string& content, const std::string& key, const std::string& value) {
    PreferenceDocument doc = parsePreferenceDocument(content);
    writePreferenceValue(doc, key, value);
    EXPECT_TRUE(doc.changed);
    return serialisePreferenceDocument(doc);
}

}  // namespace

TEST(PreferenceDocument, Parse) {
    PreferenceDocument doc = parsePreferenceDocument(
        "  ;comment  \r\n;  two\n\n\r\n[ main ] tail\r[open\nk\r\n= empty key\rurl = a=b\n#hash\n \t \n");
    ASSERT_EQ(doc.entries.size(), 8u);
    const std::pair<EntryKind, std::pair<std::string, std::string>> want[] = {
        {EntryKind::Comment, {"", "comment  "}},
        {EntryKind::Comment, {"", " two"}},
        {EntryKind::Group, {"", " main "}},
        {EntryKind::Group, {"", "open"}},
        {EntryKind::Key, {"k", ""}},
        {EntryKind::Key, {"", "empty key"}},
        {EntryKind::Key, {"url", "a=b"}},
        {EntryKind::Key, {"#hash", ""}},
    };
    for (size_t i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(doc.entries[i].kind, want[i].first);
        EXPECT_EQ(doc.entries[i].key, want[i].second.first);
        EXPECT_EQ(doc.entries[i].text, want[i].second.second);
    }
    EXPECT_FALSE(doc.utf8);
    EXPECT_FALSE(doc.changed);
    // The last line has no line end and keeps its trailing blanks in the entry.
    PreferenceDocument tail = parsePreferenceDocument("last =  v \t");
    ASSERT_EQ(tail.entries.size(), 1u);
    EXPECT_EQ(tail.entries[0].text, "v \t");
    EXPECT_TRUE(parsePreferenceDocument("").entries.empty());
    EXPECT_TRUE(parsePreferenceDocument("\xEF\xBB\xBF").utf8);
    EXPECT_TRUE(parsePreferenceDocument("\xEF\xBB\xBF\r\n").entries.empty());
    EXPECT_FALSE(parsePreferenceDocument("\xEF\xBB").utf8);
}

TEST(PreferenceDocument, Lookup) {
    struct Case {
        std::string content, key, want;
    };
    const Case cases[] = {
        {"[main]\r\ncolor = red\r\n", "color", "<none>"},
        {"Color = red\r\n", "COLOR", "red"},
        {"k = 1\r\nk = 2\r\n", "k", "1"},
        {"k =   spaced out   \r\n", "k", "spaced out"},
        {"k\nnext=1\n", "k", ""},
        {"k\rnext=1\r", "next", "1"},
        {"url = a=b\n", "url", "a=b"},
        {"=v\n", "", "v"},
        {"a=1\n", "", "<none>"},
        {"; k = 1\nk2 = 2\n", "k", "<none>"},
        {"\xC9t\xE9 = 1\n", "\xE9T\xE9", "<none>"},  // only A-Z and a-z fold
        {"\xE9t\xE9 = 1\n", "\xE9T\xE9", "1"},
        {"\xEF\xBB\xBF\r\nname = \xC3\xA9\r\n", "name", "\xE9"},
        {"\xEF\xBB\xBFname = \xE2\x82\xAC\n", "name", "?"},
        {"\xEF\xBB\xBF\xC3\xA9 = yes\n", "\xE9", "yes"},
        {"\xEF\xBB\xBFk = x \xA9\t\n", "k", "x"},  // dropped byte, then the trailing blank goes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(readPreferenceValue(parsePreferenceDocument(c.content), c.key, "<none>"), c.want);
    }
}

TEST(PreferenceDocument, WriteBack) {
    struct Case {
        std::string content, key, value, want;
    };
    const Case cases[] = {
        {"[main]\ncolor = red\n", "color", "blue", "color = blue\r\n[main]\r\ncolor = red\r\n"},
        {"a=1\n[x]\nb=2", "c", "3", "a = 1\r\nc = 3\r\n[x]\r\nb = 2\r\n"},
        {"Color = red\n", "COLOR", "blue", "COLOR = blue\r\n"},
        {"k = 1\nk = 2\n", "k", "9", "k = 9\r\nk = 2\r\n"},
        {"k =   spaced out   \n", "other", "x", "k = spaced out   \r\nother = x\r\n"},
        {";comment\n;  comment\n   ; note\n\n\nk=1\n", "k", "2", "; comment\r\n;  comment\r\n; note\r\nk = 2\r\n"},
        {"; only\n", "k", "v", "; only\r\nk = v\r\n"},
        {"[g]\n; c\n", "k", "v", "k = v\r\n[g]\r\n; c\r\n"},
        {"", "key", "value", "key = value\r\n"},
        {"", "", "value", " = value\r\n"},
        {"k=1\n", "k", "  padded  ", "k =   padded  \r\n"},
        {"k=1\n", "k", "1", "k = 1\r\n"},
        {"[a]b\n", "k", "v", "k = v\r\n[a]\r\n"},
        {"\xEF\xBB\xBFk=1\r\n", "k", "\xE9", "\xEF\xBB\xBF\r\nk = \xC3\xA9\r\n"},
        {"\xEF\xBB\xBF\r\n\xC3\xA9=1\r\n", "\xC9", "2", "\xEF\xBB\xBF\r\n\xC3\xA9 = 1\r\n\xC3\x89 = 2\r\n"},
        {"\xEF\xBB\xBF", "k", "v", "\xEF\xBB\xBF\r\nk = v\r\n"},
        {"k=\xE9\n", "j", "\xE8", "k = \xE9\r\nj = \xE8\r\n"},  // single-byte file: bytes as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content + " <- " + c.key);
        EXPECT_EQ(afterWrite(c.content, c.key, c.value), c.want);
    }
}
