#include "system/preference_document.h"

#include <algorithm>

#include "text/utf8.h"

namespace batkit::system {

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";
constexpr size_t npos = std::string::npos;

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view trimLeft(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view trimRight(std::string_view s) {
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Needs a line that is not empty, since front() is read at once; nextPreferenceLine sees to that.
// The views put in out point into the line's own text.
void parseLine(std::string_view line, PreferenceLine& out) {
    out.key = {};
    if (line.front() == ';') {
        out.kind = EntryKind::Comment;
        line.remove_prefix(1);
        // One space goes because emitDocument writes "; " back; otherwise each rewrite would push
        // the comment one space to the right.
        if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        out.text = line;
    } else if (line.front() == '[') {
        out.kind = EntryKind::Group;
        line.remove_prefix(1);
        // Without a "]" the rest of the line is the name. Text behind the "]" is not kept, so "[a]
        // x" is written back as "[a]".
        out.text = line.substr(0, line.find(']'));
    } else {
        out.kind = EntryKind::Key;
        // Only the first "=" separates: "a = b=c" gives the key "a" and the value "b=c". A line
        // without one is a key whose value is an empty view with a null pointer.
        size_t eq = line.find('=');
        out.key = trimRight(line.substr(0, eq));
        out.text = eq == npos ? std::string_view() : trimLeft(line.substr(eq + 1));
    }
}

// Arguments come in as Latin-1 and need the document's encoding before they are compared with its
// bytes or stored beside them.
std::string toDocument(const PreferenceDocument& doc, std::string_view text) {
    return doc.utf8 ? text::latin1ToUtf8(text) : std::string(text);
}

// Where a write of key (in the document's encoding) goes: the first key
// line of the head that matches, else the first group header, else the end.
PreferenceWrite placeWrite(std::string_view body, std::string key, std::string value) {
    PreferenceWrite w{std::move(key), std::move(value), npos, false};
    size_t pos = 0;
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

// The stored (untrimmed) value under key (in the document's encoding) in
// the head, taking the document's writes into account.
std::optional<std::string_view> findValue(const PreferenceDocument& doc, std::string_view key) {
    for (const PreferenceWrite& w : doc.writes)
        if (sameKey(w.key, key)) return std::string_view(w.value);
    std::string_view body = preferenceBody(doc);
    size_t pos = 0;
    PreferenceLine line;
    while (nextPreferenceLine(body, pos, line)) {
        if (line.kind == EntryKind::Group) break;
        if (line.kind == EntryKind::Key && sameKey(line.key, key)) return line.text;
    }
    return std::nullopt;
}

std::string finishValue(const PreferenceDocument& doc, std::string_view value) {
    value = trimLeft(value);
    if (!doc.utf8) return std::string(trimRight(value));
    std::string converted = text::utf8ToLatin1(value);
    converted.erase(trimRight(converted).size());
    return converted;
}

struct SizeCounter {
    uint64_t size = 0;
    void add(std::string_view s) { size += s.size(); }
    bool stopped() const { return false; }
};

// Gathers the text in a buffer of fixed capacity and hands each full piece on.
struct PieceWriter {
    // Borrowed from the caller, and never grown past capacity, so writing a large document needs
    // no more room than this buffer.
    std::string& buffer;
    const std::function<bool(std::string_view)>& put;
    size_t capacity;
    bool ok = true;

    void flush() {
        // After a put that returns false nothing more is handed on, and the text gathered is
        // dropped.
        if (ok && !buffer.empty()) ok = put(buffer);
        buffer.clear();
    }
    void add(std::string_view s) {
        while (ok && !s.empty()) {
            // A full buffer is flushed only when more text comes, so the last piece waits for the
            // final flush. With capacity 8 and 5 bytes held, adding 10 takes 3, hands on 8 and
            // keeps 7.
            if (buffer.size() == capacity) flush();
            size_t n = std::min(capacity - buffer.size(), s.size());
            buffer.append(s.data(), n);
            s.remove_prefix(n);
        }
    }
    bool stopped() const { return !ok; }
};

template <typename Out>
void emitKey(Out& out, std::string_view key, std::string_view value) {
    out.add(key);
    out.add(" = ");
    out.add(value);
    out.add("\r\n");
}

template <typename Out>
void emitDocument(const PreferenceDocument& doc, Out& out) {
    if (doc.utf8) {
        out.add(kMark);
        out.add("\r\n");
    }
    // Writes that belong before (or in place of) the line at offset; true
    // when one replaces it.
    auto emitWritesAt = [&doc, &out](size_t offset) {
        bool replaced = false;
        for (const PreferenceWrite& w : doc.writes)
            if (w.at == offset) {
                emitKey(out, w.key, w.value);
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

}  // namespace

// Moves pos behind the line it returns, so repeated calls walk the body. Runs of line ends count
// as one, which covers CR LF, lone CR and lone LF alike, and lines of blanks are passed over.
bool nextPreferenceLine(std::string_view body, size_t& pos, PreferenceLine& line) {
    while (pos < body.size()) {
        while (pos < body.size() && isLineEnd(body[pos])) ++pos;
        size_t start = pos;
        while (pos < body.size() && !isLineEnd(body[pos])) ++pos;
        std::string_view text = trimLeft(body.substr(start, pos - start));
        if (text.empty()) continue;
        parseLine(text, line);
        // The offset is taken before the leading blanks and counts from the body, not from the
        // mark; placeWrite and emitDocument depend on getting the same number for the same line.
        line.offset = start;
        return true;
    }
    return false;
}

PreferenceDocument parsePreferenceDocument(std::string content) {
    PreferenceDocument doc;
    doc.utf8 = std::string_view(content).substr(0, 3) == kMark;
    doc.content = std::move(content);
    return doc;
}

std::string_view preferenceBody(const PreferenceDocument& doc) {
    std::string_view all = doc.content;
    return doc.utf8 ? all.substr(std::min<size_t>(3, all.size())) : all;
}

bool acceptablePreferenceWrite(std::string_view key, std::string_view value) {
    auto hasLineEnd = [](std::string_view s) { return s.find_first_of("\r\n") != npos; };
    // A key "a=b" with the value "1" would be written as "a=b = 1" and read back as the key "a"
    // with the value "b = 1".
    if (key.empty() || hasLineEnd(key) || hasLineEnd(value) || key.find('=') != npos) return false;
    if (key.front() == '[' || key.front() == ';' || isBlank(key.front()) || isBlank(key.back())) return false;
    // Such a key on the first line of an unmarked file would make the next parse take the file for
    // UTF-8.
    return key.substr(0, 3) != kMark;
}

std::string readPreferenceValue(const PreferenceDocument& doc, std::string_view key, std::string_view fallback) {
    std::optional<std::string_view> value = findValue(doc, toDocument(doc, key));
    return value ? finishValue(doc, *value) : std::string(fallback);
}

std::string takePreferenceValue(PreferenceDocument& doc, std::string_view key, std::string_view fallback) {
    std::optional<std::string_view> value = findValue(doc, toDocument(doc, key));
    std::string out;
    if (!value) {
        out = fallback;
    } else if (doc.utf8 || !doc.writes.empty() || trimRight(trimLeft(*value)).empty()) {
        out = finishValue(doc, *value);
    } else {
        std::string_view v = trimRight(trimLeft(*value));
        const size_t start = static_cast<size_t>(v.data() - doc.content.data()), length = v.size();
        out = std::move(doc.content);
        out.erase(start + length);
        out.erase(0, start);
    }
    doc = PreferenceDocument{};
    return out;
}

bool writePreferenceValue(PreferenceDocument& doc, std::string_view key, std::string_view value) {
    if (!acceptablePreferenceWrite(key, value)) return false;
    std::string k = toDocument(doc, key), v = toDocument(doc, value);
    doc.changed = true;
    // A key written before in this document matches that write first: it
    // stands in the place of the first matching line, or is the only one.
    for (PreferenceWrite& w : doc.writes)
        if (sameKey(w.key, k)) {
            w.key = std::move(k);
            w.value = std::move(v);
            return true;
        }
    doc.writes.push_back(placeWrite(preferenceBody(doc), std::move(k), std::move(v)));
    return true;
}

uint64_t serialisedPreferenceSize(const PreferenceDocument& doc) {
    SizeCounter counter;
    emitDocument(doc, counter);
    return counter.size;
}

bool serialisePreferenceDocument(const PreferenceDocument& doc, std::string& buffer,
                                 const std::function<bool(std::string_view)>& put) {
    buffer.clear();
    PieceWriter writer{buffer, put, std::max<size_t>(buffer.capacity(), 1)};
    emitDocument(doc, writer);
    writer.flush();
    return writer.ok;
}

std::string serialisePreferenceDocument(const PreferenceDocument& doc) {
    std::string out;
    // Counting first costs a second walk but lets the text grow without reallocation.
    out.reserve(static_cast<size_t>(serialisedPreferenceSize(doc)));
    std::string buffer;
    buffer.reserve(64 * 1024);
    serialisePreferenceDocument(doc, buffer, [&out](std::string_view piece) {
        out.append(piece);
        return true;
    });
    return out;
}

}  // namespace batkit::system
