/*
 * Checks the preference text format from parsing to writing back: which lines are entries, which
 * one a lookup finds, where a write lands and which bytes survive. A text is parsed into a
 * document, writes are recorded on it, reads see those writes at once, and serialising gives the
 * lines in normal form, "key = value" with CR LF and no blank lines. The document holds the
 * original content apart from its writes, so a refused write can be shown to leave both untouched.
 * Taking a value uses the document up, so it comes last or works on a copy.
 */
#include <gtest/gtest.h>

#include <vector>

#include "preferences/preference_document.h"

using namespace batkit::preferences;

namespace {

// Parses content, writes key = value and returns the text written back.
std::string afterWrite(const std::string& content, const std::string& key, const std::string& value) {
    PreferenceDocument doc = parsePreferenceDocument(content);
    // EXPECT, not ASSERT: gtest's fatal assertions work only in functions that return void.
    EXPECT_TRUE(writePreferenceValue(doc, key, value));
    // Writing the value a key already has counts as a change too, as the row that writes 1 over
    // "k=1" shows.
    EXPECT_TRUE(doc.changed);
    return serialisePreferenceDocument(doc);
}

// Walks the body with pos as the cursor: it starts at 0, and each call moves it on for the next
// one. Blank lines do not show up in the result.
std::vector<PreferenceLine> linesOf(const PreferenceDocument& doc) {
    std::vector<PreferenceLine> lines;
    size_t pos = 0;
    PreferenceLine line;
    while (nextPreferenceLine(preferenceBody(doc), pos, line)) lines.push_back(line);
    return lines;
}

}  // namespace

// The text mixes CR LF, LF and CR, and each of them ends a line. Of its eleven lines two are empty
// and one holds only blanks, which leaves eight entries.
TEST(PreferenceDocument, Parse) {
    PreferenceDocument doc = parsePreferenceDocument(
        "  ;comment  \r\n;  two\n\n\r\n[ main ] tail\r[open\nk\r\n= empty key\rurl = a=b\n#hash\n \t \n");
    const std::vector<PreferenceLine> lines = linesOf(doc);
    // The loop below indexes eight lines, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 8u);
    // Each row is kind, key and text. A comment loses at most one blank after its semicolon, so ";
    // two" keeps the other. A group name runs to its "]", or to the line end if there is none, and
    // " tail" after it is dropped. "url = a=b" splits at the first "=". A "#" starts no comment:
    // "#hash" is a key without a value.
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
        EXPECT_EQ(lines[i].kind, want[i].first);
        EXPECT_EQ(lines[i].key, want[i].second.first);
        EXPECT_EQ(lines[i].text, want[i].second.second);
    }
    EXPECT_FALSE(doc.utf8);
    EXPECT_FALSE(doc.changed);
    // The last line has no line end and keeps its trailing blanks in the entry.
    const PreferenceDocument last = parsePreferenceDocument("last =  v \t");
    const std::vector<PreferenceLine> tail = linesOf(last);
    ASSERT_EQ(tail.size(), 1u);
    // Blanks before the value are already gone here, while those after it are left for the read to
    // trim: in Lookup, "spaced out   " is read as "spaced out".
    EXPECT_EQ(tail[0].text, "v \t");
    EXPECT_TRUE(linesOf(parsePreferenceDocument("")).empty());
    EXPECT_TRUE(parsePreferenceDocument("\xEF\xBB\xBF").utf8);
    // The mark is not part of the body; left in, it would read as a key of its own.
    EXPECT_TRUE(linesOf(parsePreferenceDocument("\xEF\xBB\xBF\r\n")).empty());
    // Two of the three bytes do not make a mark.
    EXPECT_FALSE(parsePreferenceDocument("\xEF\xBB").utf8);
}

// Without a group name, a lookup sees only the lines above the first group, and the first of
// several equal keys wins. A key that is there without a value gives an empty string, not the
// fallback. The empty key is an ordinary one: it finds "=v" but not "a=1".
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
        // UTF-8 texts go in and come out as UTF-8, with a mark or without.
        {"\xEF\xBB\xBF\r\nname = \xC3\xA9\r\n", "name", "\xC3\xA9"},
        {"\xEF\xBB\xBFname = \xE2\x82\xAC\n", "name", "\xE2\x82\xAC"},
        {"\xEF\xBB\xBF\xC3\xA9 = yes\n", "\xC3\xA9", "yes"},
        {"n\xC3\xA4me = K\xC3\xB6ln \t\n", "N\xC3\xA4ME", "K\xC3\xB6ln"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(readPreferenceValue(parsePreferenceDocument(c.content), c.key, "<none>"), c.want);
        // The last read cuts the value out of the file's own buffer.
        PreferenceDocument doc = parsePreferenceDocument(c.content);
        // The content is gone afterwards even when the key was not found, so the document cannot
        // serve another lookup.
        EXPECT_EQ(takePreferenceValue(doc, c.key, "<none>"), c.want);
        EXPECT_TRUE(doc.content.empty());
    }
}

// A write replaces the first matching line above the first group and puts its own spelling of the
// key there. Without a match it goes after the last line above that group: "a=1, [x], b=2" with c
// = 3 becomes a, c, [x], b. The new value is written with its blanks as given, whereas an old line
// loses the blanks before its value and keeps those after it.
TEST(PreferenceDocument, WriteBack) {
    struct Case {
        std::string content, key, value, want;
    };
    // A UTF-8 mark is followed by a line end of its own. A file that already has that empty line
    // gets no second one, so repeated rewrites do not grow it. The row with \xC3\xA9 and \xC3\x89
    // gets a second key, because letters outside ASCII do not fold.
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
        {"k=1\n", "k", "  padded  ", "k =   padded  \r\n"},
        {"k=1\n", "k", "1", "k = 1\r\n"},
        {"[a]b\n", "k", "v", "k = v\r\n[a]\r\n"},
        {"\xEF\xBB\xBFk=1\r\n", "k", "\xC3\xA9", "\xEF\xBB\xBF\r\nk = \xC3\xA9\r\n"},
        {"\xEF\xBB\xBF\r\n\xC3\xA9=1\r\n", "\xC3\x89", "2", "\xEF\xBB\xBF\r\n\xC3\xA9 = 1\r\n\xC3\x89 = 2\r\n"},
        // UTF-8 without a mark stays without one.
        {"city=K\xC3\xB6ln\n", "k", "\xC3\xBC", "city = K\xC3\xB6ln\r\nk = \xC3\xBC\r\n"},
        {"\xEF\xBB\xBF", "k", "v", "\xEF\xBB\xBF\r\nk = v\r\n"},
        {"k=\xE9\n", "j", "\xE8", "k = \xE9\r\nj = \xE8\r\n"},  // single-byte file: bytes as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content + " <- " + c.key);
        EXPECT_EQ(afterWrite(c.content, c.key, c.value), c.want);
    }
}

// A key written as "a=b" with value 1 would read back as key "a", and " k" would lose its blank
// and become "k". A leading "[" or ";" would turn the line into a group or a comment; further
// inside the key both are accepted.
TEST(PreferenceDocument, RefusedWritesChangeNothing) {
    // Each of these would add a line that reads as something else, or a key
    // that a read never finds again.
    const std::pair<std::string, std::string> refused[] = {
        {"k", "x\r\nadmin = 1"}, {"k", "x\radmin = 1"}, {"k", "x\nadmin = 1"}, {"k\r\nadmin", "1"},
        {"k\r", "1"},             {"\nk", "1"},           {"a=b", "1"},            {"=", "1"},
        {"", "1"},                 {"[g]", "1"},            {";k", "1"},             {" k", "1"},
        {"k ", "1"},               {"\tk", "1"},           {"k\t", "1"},          {"\xEF\xBB\xBFk", "1"},
    };
    const std::string content = "k=1\n\n[g]\nx=2\n";
    for (const auto& [key, value] : refused) {
        SCOPED_TRACE(key + " = " + value);
        // The check on its own and the write itself must agree, so a caller can ask before it has
        // a document.
        EXPECT_FALSE(acceptablePreferenceWrite(key, value));
        PreferenceDocument doc = parsePreferenceDocument(content);
        EXPECT_FALSE(writePreferenceValue(doc, key, value));
        EXPECT_FALSE(doc.changed);
        EXPECT_TRUE(doc.writes.empty());
        EXPECT_EQ(doc.content, content);
    }
    // Blanks and "=" inside, and blanks around a value, are fine.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"last run", " a = b "}, {"k;[", "\t"}, {"#k]", ""}, {"\xEF\xBBk", "1"}})
        EXPECT_TRUE(acceptablePreferenceWrite(key, value)) << key;
}

// Later writes build on earlier ones before anything is serialised: c is written twice and yields
// one line, at the place where the first write put it.
TEST(PreferenceDocument, WritesComposeAndTextComesInPieces) {
    PreferenceDocument doc = parsePreferenceDocument("\xEF\xBB\xBF" "a=1\n[g]\nb = 2\n");
    // A lone \xE9 is not valid UTF-8, yet in a document with a UTF-8 mark it comes back byte for
    // byte.
    ASSERT_TRUE(writePreferenceValue(doc, "c", "\xE9"));
    EXPECT_EQ(readPreferenceValue(doc, "C", "-"), "\xE9");
    ASSERT_TRUE(writePreferenceValue(doc, "A", " 9 "));
    ASSERT_TRUE(writePreferenceValue(doc, "c", "3"));
    // The read trims " 9 " to "9", but the serialised line keeps both blanks.
    EXPECT_EQ(readPreferenceValue(doc, "a", "-"), "9");
    // b stands in group g, so a lookup without a group misses it.
    EXPECT_EQ(readPreferenceValue(doc, "b", "-"), "-");
    const std::string want = "\xEF\xBB\xBF\r\nA =  9 \r\nc = 3\r\n[g]\r\nb = 2\r\n";
    EXPECT_EQ(serialisePreferenceDocument(doc), want);
    EXPECT_EQ(serialisedPreferenceSize(doc), want.size());

    // Any buffer size gives the same text; a failing sink stops at once.
    for (size_t capacity : {1u, 16u, 17u, 4096u}) {
        std::string buffer;
        buffer.reserve(capacity);
        // reserve() may give more room than asked for, as a short std::string has space of its
        // own, so pieces are measured against the real capacity.
        const size_t limit = buffer.capacity();
        std::string out;
        size_t pieces = 0;
        EXPECT_TRUE(serialisePreferenceDocument(doc, buffer, [&](std::string_view piece) {
            EXPECT_LE(piece.size(), limit);
            out.append(piece);
            ++pieces;
            return true;
        }));
        EXPECT_EQ(out, want);
        // The caller's buffer sets the memory used: it must not grow while the text passes
        // through.
        EXPECT_EQ(buffer.capacity(), limit);
        // Pieces are full except perhaps the last, so their number is the size divided by the
        // limit, rounded up. The text has 33 bytes: a limit of 15 gives (33 + 14) / 15 = 3 pieces,
        // of 15, 15 and 3 bytes.
        EXPECT_EQ(pieces, (want.size() + limit - 1) / limit);
        size_t calls = 0;
        // The comma expression counts the call and then returns false, so the first piece is
        // refused.
        EXPECT_FALSE(serialisePreferenceDocument(doc, buffer, [&](std::string_view) { return ++calls, false; }));
        EXPECT_EQ(calls, 1u);
    }
}

namespace {

std::string groupWrite(const std::string& content, const std::string& key, const std::string& value,
                       const std::string& group) {
    PreferenceDocument doc = parsePreferenceDocument(content);
    EXPECT_TRUE(writePreferenceValue(doc, key, value, group)) << group;
    return serialisePreferenceDocument(doc);
}

// UTF-16 of an ASCII or Latin-1 text in one byte order, with its mark.
std::string utf16(const std::string& latin1, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : latin1) {
        // A Latin-1 character has the same value as its UTF-16 unit, so the high byte is zero: "A"
        // becomes 00 41 in big endian and 41 00 in little endian.
        const char units[2] = {bigEndian ? '\0' : c, bigEndian ? c : '\0'};
        // The length is given because one of the two bytes is zero and would end a C string.
        out.append(units, 2);
    }
    return out;
}

}  // namespace

TEST(PreferenceDocument, GroupsByName) {
    // The name "database" occurs twice on purpose: reads and writes go to the first such group,
    // and "second" must stay as it is.
    const std::string ini = "name = top\r\n[database]\r\nhost = db1\r\nport = 5432\r\n[Other]\r\nhost = x\r\n[database]\r\nhost = second\r\n";
    const PreferenceDocument doc = parsePreferenceDocument(ini);
    const struct {
        const char* key;
        const char* group;
        const char* value;
    } reads[] = {
        {"host", "database", "db1"}, {"HOST", "DataBase", "db1"}, {"port", "database", "5432"},
        {"host", "other", "x"},      {"name", "database", "-"},   {"host", "", "-"},
        {"name", "", "top"},         {"host", "missing", "-"},    {"host", " database", "-"},
        {"host", "database ", "-"},  {"host", "data]base", "-"}, {"host", "data\nbase", "-"},
    };
    // Group names match without regard to ASCII case, but blanks in the requested name are not
    // trimmed. A name that no group line could hold, such as "data]base", gives the fallback like
    // any missing group.
    for (const auto& r : reads) EXPECT_EQ(readPreferenceValue(doc, r.key, "-", r.group), r.value) << r.key << "/" << r.group;

    // Replaced in its group only; inserted after the group's last entry; a
    // new group goes at the end with its key.
    EXPECT_EQ(groupWrite(ini, "HOST", "db9", "DATABASE"),
              "name = top\r\n[database]\r\nHOST = db9\r\nport = 5432\r\n[Other]\r\nhost = x\r\n[database]\r\nhost = second\r\n");
    EXPECT_EQ(groupWrite(ini, "user", "admin", "database"),
              "name = top\r\n[database]\r\nhost = db1\r\nport = 5432\r\nuser = admin\r\n[Other]\r\nhost = x\r\n[database]\r\nhost = second\r\n");
    // The group is found as "other", and its line keeps the spelling "[Other]", unlike a key,
    // which takes the spelling of the write.
    EXPECT_EQ(groupWrite(ini, "user", "u", "other"),
              "name = top\r\n[database]\r\nhost = db1\r\nport = 5432\r\n[Other]\r\nhost = x\r\nuser = u\r\n[database]\r\nhost = second\r\n");
    EXPECT_EQ(groupWrite("k = 1\r\n", "a", "b", "new"), "k = 1\r\n[new]\r\na = b\r\n");
    EXPECT_EQ(groupWrite("", "a", "b", "new"), "[new]\r\na = b\r\n");
    // Two writes to a group that was not there: one group line.
    PreferenceDocument twice = parsePreferenceDocument("k = 1\r\n");
    EXPECT_TRUE(writePreferenceValue(twice, "a", "1", "g"));
    // This write has to find the group that so far exists only in the write before it, although
    // the case differs. The group line keeps the first spelling, g.
    EXPECT_TRUE(writePreferenceValue(twice, "b", "2", "G"));
    EXPECT_EQ(readPreferenceValue(twice, "b", "-", "g"), "2");
    EXPECT_EQ(serialisePreferenceDocument(twice), "k = 1\r\n[g]\r\na = 1\r\nb = 2\r\n");
    // Refused group names change nothing.
    for (const char* bad : {"a]b", "a\rb", "a\nb", " g", "g ", "\tg", "g\t"}) {
        PreferenceDocument d = parsePreferenceDocument(ini);
        EXPECT_FALSE(writePreferenceValue(d, "k", "v", bad)) << bad;
        EXPECT_FALSE(d.changed);
        EXPECT_FALSE(acceptablePreferenceWrite("k", "v", bad)) << bad;
    }
}

TEST(PreferenceDocument, Utf16FilesInBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big endian" : "little endian");
        const std::string file = utf16("name=Alice\r\n[sec]\r\nx=1\r\ncity=M\xFCnchen\r\n", big);
        PreferenceDocument doc = parsePreferenceDocument(file);
        EXPECT_EQ(doc.utf16, big ? Utf16::BigEndian : Utf16::LittleEndian);
        EXPECT_EQ(readPreferenceValue(doc, "name", "-"), "Alice");
        EXPECT_EQ(readPreferenceValue(doc, "x", "-", "sec"), "1");
        // Values are handed out as UTF-8 whatever the file's encoding: unit 0x00FC becomes the
        // bytes C3 BC. The write below goes the other way, from C3 A9 to unit 0x00E9.
        EXPECT_EQ(readPreferenceValue(doc, "city", "-", "sec"), "M\xC3\xBCnchen");
        EXPECT_TRUE(writePreferenceValue(doc, "color", "bl\xC3\xA9u"));
        const std::string written = serialisePreferenceDocument(doc);
        // The mark, an empty line, then the lines in normal form.
        EXPECT_EQ(written, utf16("\r\nname = Alice\r\ncolor = bl\xE9u\r\n[sec]\r\nx = 1\r\ncity = M\xFCnchen\r\n", big));
        // The size counts bytes of the encoded file, mark included, not characters.
        EXPECT_EQ(serialisedPreferenceSize(doc), written.size());
        // Read back, the file says the same.
        const PreferenceDocument again = parsePreferenceDocument(written);
        EXPECT_EQ(readPreferenceValue(again, "color", "-"), "bl\xC3\xA9u");
        // Text in pieces of 1 to 7 bytes comes out the same.
        for (size_t piece = 1; piece < 8; ++piece) {
            std::string buffer, out;
            buffer.reserve(piece);
            ASSERT_TRUE(serialisePreferenceDocument(doc, buffer, [&](std::string_view p) {
                out.append(p);
                return true;
            }));
            EXPECT_EQ(out, written) << piece;
        }
    }
    // Cyrillic, a surrogate pair and a lone surrogate, each whole (the lone
    // one in the three bytes of its own value).
    const std::string wide = std::string("\xFF\xFEk\0=\0\x16\x04\x3D\xD8\x00\xDE\x00\xD8", 14);
    // The units are little endian: 0x0416 gives D0 96, the pair D83D DE00 is U+1F600 and gives F0
    // 9F 98 80, and the lone D800 gives ED A0 80.
    EXPECT_EQ(readPreferenceValue(parsePreferenceDocument(wide), "k", "-"), "\xD0\x96\xF0\x9F\x98\x80\xED\xA0\x80");
}

// A rewrite changes only the line it writes: the other lines keep every
// UTF-16 unit, lone surrogates of either kind included, and an odd last
// byte stays at the end.
TEST(PreferenceDocument, Utf16RewriteKeepsEveryUnit) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big endian" : "little endian");
        // Encodes units as they stand, lone surrogates included, which utf16() cannot since it
        // takes one byte per character. It adds no mark; callers put \xFEFF at the start of the
        // text.
        const auto units = [big](std::u16string text) {
            std::string out;
            for (char16_t u : text) {
                const char pair[2] = {static_cast<char>(big ? u >> 8 : u & 0xFF), static_cast<char>(big ? u & 0xFF : u >> 8)};
                out.append(pair, 2);
            }
            return out;
        };
        // Both lines are already in normal form, so the rewrite has to give them back unit for
        // unit.
        const std::u16string kept = u"a = \xDC00x\xD800\r\n; \xD83D\xDE00 \xDBFF\r\n";
        for (const std::string odd : {std::string(), std::string("\x7F")}) {
            const std::string file = units(u"\xFEFF" + kept) + odd;
            PreferenceDocument doc = parsePreferenceDocument(file);
            // A byte left over after the last whole unit belongs to no line and is held apart,
            // empty when the length is even.
            EXPECT_EQ(doc.oddByte, odd);
            ASSERT_TRUE(writePreferenceValue(doc, "b", "\xD0\x96"));
            const std::string written = serialisePreferenceDocument(doc);
            // The new line goes before the odd byte; after it, the units of that line would be
            // split at the wrong places.
            EXPECT_EQ(written, units(u"\xFEFF\r\n" + kept + u"b = \x0416\r\n") + odd);
            EXPECT_EQ(serialisedPreferenceSize(doc), written.size());
            // Written again without a change of its own, it stays as it is.
            PreferenceDocument again = parsePreferenceDocument(written);
            // The same write on the document's own output must change nothing, neither adding
            // another empty line after the mark nor moving the odd byte.
            ASSERT_TRUE(writePreferenceValue(again, "b", "\xD0\x96"));
            EXPECT_EQ(serialisePreferenceDocument(again), written);
        }
    }
}

// The top level, named by an empty group, counts as there, so a key missing from it is reported as
// Key. Group is reported only when no group line has the name.
TEST(PreferenceDocument, MissSaysWhetherTheKeyOrTheGroupIsNotThere) {
    const PreferenceDocument doc = parsePreferenceDocument("k = 1\r\n[g]\r\nx = 2\r\n");
    const struct {
        const char* key;
        const char* group;
        PreferenceMiss miss;
    } cases[] = {
        {"k", "", PreferenceMiss::None},      {"x", "G", PreferenceMiss::None},  {"y", "", PreferenceMiss::Key},
        {"y", "g", PreferenceMiss::Key},       {"x", "h", PreferenceMiss::Group},
    };
    for (const auto& c : cases) {
        // Starting from Group shows that a result of None or Key was really stored by the call.
        PreferenceMiss miss = PreferenceMiss::Group;
        readPreferenceValue(doc, c.key, "-", c.group, &miss);
        EXPECT_EQ(miss, c.miss) << c.key << "/" << c.group;
        // Taking empties the content, and doc is still needed for the other rows, so a copy is
        // used up.
        PreferenceDocument taken = doc;
        takePreferenceValue(taken, c.key, "-", c.group, &miss);
        EXPECT_EQ(miss, c.miss) << c.key << "/" << c.group;
    }
    // A group added by a write of the same document is there.
    PreferenceDocument written = doc;
    ASSERT_TRUE(writePreferenceValue(written, "a", "1", "new"));
    PreferenceMiss miss = PreferenceMiss::None;
    EXPECT_EQ(readPreferenceValue(written, "b", "-", "NEW", &miss), "-");
    EXPECT_EQ(miss, PreferenceMiss::Key);
}

TEST(PreferenceDocument, ZeroBytesWithoutAMarkAreLeftAlone) {
    // UTF-16 that lost its mark, or any binary file: nothing read, nothing written.
    const std::string unmarked = utf16("k=1\r\n", false).substr(2);
    // The first text has a zero in each unit. The second is plain text with a single zero at its
    // end, which is enough to make the whole document unreadable.
    for (const std::string& content : {unmarked, std::string("k = 1\r\n\0", 8)}) {
        PreferenceDocument doc = parsePreferenceDocument(content);
        EXPECT_TRUE(doc.unreadable);
        // The second text visibly contains "k = 1", but an unreadable document gives the fallback
        // for it.
        EXPECT_EQ(readPreferenceValue(doc, "k", "-"), "-");
        EXPECT_FALSE(writePreferenceValue(doc, "k", "2"));
        EXPECT_FALSE(doc.changed);
        EXPECT_EQ(takePreferenceValue(doc, "k", "-"), "-");
    }
    // With a mark, zero bytes are text like any other.
    EXPECT_FALSE(parsePreferenceDocument(std::string("\xEF\xBB\xBFk = 1\0", 10)).unreadable);
}
