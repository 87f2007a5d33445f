#include "preferences/preference_document.h"

#include <algorithm>

#include "text/ascii.h"
#include "text/utf8.h"

namespace batkit::preferences {

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";
constexpr size_t npos = std::string::npos;

using text::isBlank;
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

// Keys and group names match with ASCII letters in either case.
bool sameKey(std::string_view a, std::string_view b) { return text::equalsNoCase(a, b); }

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

void parseLine(std::string_view line, PreferenceLine& out) {
    out.key = {};
    if (line.front() == ';') {
        out.kind = EntryKind::Comment;
        line.remove_prefix(1);
        if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        out.text = line;
    } else if (line.front() == '[') {
        out.kind = EntryKind::Group;
        line.remove_prefix(1);
        out.text = line.substr(0, line.find(']'));
    } else {
        out.kind = EntryKind::Key;
        size_t eq = line.find('=');
        out.key = trimRight(line.substr(0, eq));
        out.text = eq == npos ? std::string_view() : trimLeft(line.substr(eq + 1));
    }
}

// Moves pos to just behind the "[group]" line of the first group whose
// name matches; false when there is none. An empty group is the head, which
// starts at the beginning.
bool enterGroup(std::string_view body, size_t& pos, std::string_view group) {
    pos = 0;
    if (group.empty()) return true;
    PreferenceLine line;
    while (nextPreferenceLine(body, pos, line))
        if (line.kind == EntryKind::Group && sameKey(line.text, group)) return true;
    return false;
}

// Where a write of key in group (both in the document's encoding) goes: the
// first matching key line of that part, else the line that ends the part
// (the next group header), else the end, where a missing group is added.
PreferenceWrite placeWrite(std::string_view body, std::string key, std::string value, std::string group) {
    PreferenceWrite w{std::move(key), std::move(value), std::move(group), npos, false, false};
    size_t pos = 0;
    if (!enterGroup(body, pos, w.group)) {
        w.addsGroup = true;
        return w;
    }
    PreferenceLine line;
    while (nextPreferenceLine(body, pos, line)) {
        if (line.kind == EntryKind::Group) {
            w.at = line.offset;
            break;
        }
        if (line.kind == EntryKind::Key && sameKey(line.key, w.key)) {
            w.at = line.offset;
            w.replaces = true;
            break;
        }
    }
    return w;
}

// The stored (untrimmed) value under key in group (both in the document's
// encoding), taking the document's writes into account.
std::optional<std::string_view> findValue(const PreferenceDocument& doc, std::string_view key, std::string_view group,
                                          PreferenceMiss& miss) {
    miss = PreferenceMiss::None;
    bool groupWritten = false;
    for (const PreferenceWrite& w : doc.writes) {
        if (sameKey(w.key, key) && sameKey(w.group, group)) return std::string_view(w.value);
        groupWritten = groupWritten || sameKey(w.group, group);
    }
    std::string_view body = preferenceBody(doc);
    size_t pos = 0;
    if (!enterGroup(body, pos, group)) {
        miss = groupWritten ? PreferenceMiss::Key : PreferenceMiss::Group;
        return std::nullopt;
    }
    PreferenceLine line;
    while (nextPreferenceLine(body, pos, line)) {
        if (line.kind == EntryKind::Group) break;
        if (line.kind == EntryKind::Key && sameKey(line.key, key)) return line.text;
    }
    miss = PreferenceMiss::Key;
    return std::nullopt;
}

// UTF-16 of one byte order, as UTF-8; a surrogate without its partner is
// kept in the three bytes of its own value, so that the text goes back unit
// for unit. An odd last byte is left to the caller.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    auto unit = [&](size_t i) {
        const auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
        return static_cast<uint32_t>(hi << 8 | lo);
    };
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        }
        text::appendUtf8(out, c);
    }
    return out;
}

// Passes UTF-8 text on as UTF-16 of one byte order; the three bytes of a
// lone surrogate give its unit again. A sequence cut between two pieces is
// finished with the next piece; a byte that starts no valid sequence (none
// is made here) becomes U+FFFD.
template <typename Out>
struct Utf16Encoder {
    Out& out;
    bool bigEndian;
    uint32_t pending = 0;  // the code point so far
    int missing = 0;       // continuation bytes still to come
    std::string units;

    void unit(uint32_t u) {
        units += static_cast<char>(bigEndian ? u >> 8 : u & 0xFF);
        units += static_cast<char>(bigEndian ? u & 0xFF : u >> 8);
    }
    void codePoint(uint32_t c) {
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c);
        }
    }
    void add(std::string_view s) {
        units.clear();
        for (char ch : s) {
            const auto b = static_cast<unsigned char>(ch);
            if (missing > 0 && (b & 0xC0) == 0x80) {
                pending = pending << 6 | (b & 0x3F);
                if (--missing == 0) codePoint(pending);
                continue;
            }
            if (missing > 0) codePoint(0xFFFD), missing = 0;
            if (b < 0x80) codePoint(b);
            else if ((b & 0xE0) == 0xC0) pending = b & 0x1F, missing = 1;
            else if ((b & 0xF0) == 0xE0) pending = b & 0x0F, missing = 2;
            else if ((b & 0xF8) == 0xF0) pending = b & 0x07, missing = 3;
            else codePoint(0xFFFD);
        }
        if (!units.empty()) out.add(units);
    }
    void finish() {
        if (missing > 0) {
            units.clear();
            codePoint(0xFFFD);
            missing = 0;
            out.add(units);
        }
    }
    bool stopped() const { return out.stopped(); }
};

struct SizeCounter {
    uint64_t size = 0;
    void add(std::string_view s) { size += s.size(); }
    bool stopped() const { return false; }
};

// Gathers the text in a buffer of fixed capacity and hands each full piece on.
struct PieceWriter {
    std::string& buffer;
    const std::function<bool(std::string_view)>& put;
    size_t capacity;
    bool ok = true;

    void flush() {
        if (ok && !buffer.empty()) ok = put(buffer);
        buffer.clear();
    }
    void add(std::string_view s) {
        while (ok && !s.empty()) {
            if (buffer.size() == capacity) flush();
            size_t n = std::min(capacity - buffer.size(), s.size());
            buffer.append(s.data(), n);
            s.remove_prefix(n);
        }
    }
    bool stopped() const { return !ok; }
};

template <typename Out>
void emitKey(Out& out, std::string_view key, std::string_view value, std::string_view newGroup = {}) {
    if (!newGroup.empty()) {
        out.add("[");
        out.add(newGroup);
        out.add("]\r\n");
    }
    out.add(key);
    out.add(" = ");
    out.add(value);
    out.add("\r\n");
}

template <typename Out>
void emitDocument(const PreferenceDocument& doc, Out& out) {
    if (doc.mark) {
        out.add(kMark);
        out.add("\r\n");
    }
    // Writes that belong before (or in place of) the line at offset; true
    // when one replaces it.
    auto emitWritesAt = [&doc, &out](size_t offset) {
        bool replaced = false;
        for (const PreferenceWrite& w : doc.writes)
            if (w.at == offset) {
                emitKey(out, w.key, w.value, w.addsGroup ? std::string_view(w.group) : std::string_view());
                replaced = replaced || w.replaces;
            }
        return replaced;
    };
    std::string_view body = preferenceBody(doc);
    size_t pos = 0;
    PreferenceLine line;
    while (!out.stopped() && nextPreferenceLine(body, pos, line)) {
        if (!doc.writes.empty() && emitWritesAt(line.offset)) continue;
        switch (line.kind) {
        case EntryKind::Group: out.add("["); out.add(line.text); out.add("]\r\n"); break;
        case EntryKind::Comment: out.add("; "); out.add(line.text); out.add("\r\n"); break;
        case EntryKind::Key: emitKey(out, line.key, line.text); break;
        }
    }
    emitWritesAt(npos);
}

// The document's text into out, in UTF-16 for a UTF-16 document.
template <typename Out>
void emitInEncoding(const PreferenceDocument& doc, Out& out) {
    if (doc.utf16 == Utf16::None) {
        emitDocument(doc, out);
        return;
    }
    Utf16Encoder<Out> encoder{out, doc.utf16 == Utf16::BigEndian, 0, 0, {}};
    emitDocument(doc, encoder);
    encoder.finish();
    if (!doc.oddByte.empty() && !out.stopped()) out.add(doc.oddByte);
}

}  // namespace

bool nextPreferenceLine(std::string_view body, size_t& pos, PreferenceLine& line) {
    while (pos < body.size()) {
        while (pos < body.size() && isLineEnd(body[pos])) ++pos;
        size_t start = pos;
        while (pos < body.size() && !isLineEnd(body[pos])) ++pos;
        std::string_view text = trimLeft(body.substr(start, pos - start));
        if (text.empty()) continue;
        parseLine(text, line);
        line.offset = start;
        return true;
    }
    return false;
}

PreferenceDocument parsePreferenceDocument(std::string content) {
    PreferenceDocument doc;
    const std::string_view start = std::string_view(content).substr(0, 2);
    if (start == "\xFF\xFE" || start == "\xFE\xFF") {
        doc.utf16 = start[0] == '\xFE' ? Utf16::BigEndian : Utf16::LittleEndian;
        doc.utf8 = doc.mark = true;
        const std::string_view units = std::string_view(content).substr(2);
        if (units.size() % 2 != 0) doc.oddByte = units.substr(units.size() - 1);
        std::string text = std::string(kMark) + utf16ToUtf8(units, doc.utf16 == Utf16::BigEndian);
        content = std::string();  // the UTF-16 bytes go before the text is kept
        doc.content = std::move(text);
        return doc;
    }
    doc.utf8 = doc.mark = std::string_view(content).substr(0, 3) == kMark;
    doc.unreadable = !doc.utf8 && content.find('\0') != npos;
    // Text without a mark that is UTF-8 and no plain ASCII (as editors save
    // UTF-8 today) is read and written as UTF-8, still without a mark.
    if (!doc.utf8 && !doc.unreadable) {
        doc.utf8 = !text::isAscii(content) && text::isUtf8(content);
    }
    doc.content = std::move(content);
    return doc;
}

std::string_view preferenceBody(const PreferenceDocument& doc) {
    std::string_view all = doc.content;
    return doc.mark ? all.substr(std::min<size_t>(3, all.size())) : all;
}

bool acceptablePreferenceWrite(std::string_view key, std::string_view value) {
    auto hasLineEnd = [](std::string_view s) { return s.find_first_of("\r\n") != npos; };
    if (key.empty() || hasLineEnd(key) || hasLineEnd(value) || key.find('=') != npos) return false;
    if (key.front() == '[' || key.front() == ';' || isBlank(key.front()) || isBlank(key.back())) return false;
    return key.substr(0, 3) != kMark;
}

bool acceptablePreferenceGroup(std::string_view group) {
    if (group.empty()) return true;
    return group.find_first_of("]\r\n") == npos && !isBlank(group.front()) && !isBlank(group.back());
}

bool acceptablePreferenceWrite(std::string_view key, std::string_view value, std::string_view group) {
    return acceptablePreferenceWrite(key, value) && acceptablePreferenceGroup(group);
}

std::string readPreferenceValue(const PreferenceDocument& doc, std::string_view key, std::string_view fallback,
                                std::string_view group, PreferenceMiss* miss) {
    PreferenceMiss why = PreferenceMiss::None;
    std::optional<std::string_view> value;
    if (!doc.unreadable && acceptablePreferenceGroup(group)) value = findValue(doc, key, group, why);
    if (miss) *miss = why;
    return std::string(value ? text::trimBlanks(*value) : fallback);
}

std::string takePreferenceValue(PreferenceDocument& doc, std::string_view key, std::string_view fallback,
                                std::string_view group, PreferenceMiss* miss) {
    PreferenceMiss why = PreferenceMiss::None;
    std::optional<std::string_view> value;
    if (!doc.unreadable && acceptablePreferenceGroup(group)) value = findValue(doc, key, group, why);
    if (miss) *miss = why;
    std::string out;
    if (!value) {
        out = fallback;
    } else if (const std::string_view v = text::trimBlanks(*value); !doc.writes.empty() || v.empty()) {
        out = v;
    } else {
        const size_t start = static_cast<size_t>(v.data() - doc.content.data()), length = v.size();
        out = std::move(doc.content);
        out.erase(start + length);
        out.erase(0, start);
    }
    doc = PreferenceDocument{};
    return out;
}

bool writePreferenceValue(PreferenceDocument& doc, std::string_view key, std::string_view value,
                          std::string_view group) {
    if (doc.unreadable || !acceptablePreferenceWrite(key, value, group)) return false;
    std::string k(key), v(value), g(group);
    doc.changed = true;
    // A key written before in this document matches that write first: it
    // stands in the place of the first matching line, or is the only one.
    for (PreferenceWrite& w : doc.writes)
        if (sameKey(w.key, k) && sameKey(w.group, g)) {
            w.key = std::move(k);
            w.value = std::move(v);
            return true;
        }
    PreferenceWrite w = placeWrite(preferenceBody(doc), std::move(k), std::move(v), std::move(g));
    // A group added by an earlier write of this document is there for this
    // one: the key goes behind that write.
    if (w.addsGroup)
        for (const PreferenceWrite& earlier : doc.writes)
            if (earlier.addsGroup && sameKey(earlier.group, w.group)) w.addsGroup = false;
    doc.writes.push_back(std::move(w));
    return true;
}

uint64_t serialisedPreferenceSize(const PreferenceDocument& doc) {
    SizeCounter counter;
    emitInEncoding(doc, counter);
    return counter.size;
}

bool serialisePreferenceDocument(const PreferenceDocument& doc, std::string& buffer,
                                 const std::function<bool(std::string_view)>& put) {
    buffer.clear();
    PieceWriter writer{buffer, put, std::max<size_t>(buffer.capacity(), 1)};
    emitInEncoding(doc, writer);
    writer.flush();
    return writer.ok;
}

std::string serialisePreferenceDocument(const PreferenceDocument& doc) {
    std::string out;
    out.reserve(static_cast<size_t>(serialisedPreferenceSize(doc)));
    std::string buffer;
    buffer.reserve(64 * 1024);
    serialisePreferenceDocument(doc, buffer, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

}  // namespace batkit::preferences
