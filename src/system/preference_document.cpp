#include "system/preference_document.h"

#include "text/utf8.h"

namespace batkit::prefs {

namespace {

constexpr std::string_view kMark = "\xEF\xBB\xBF";

bool isBlank(char c) { return c == ' ' || c == '\t'; }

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

PreferenceEntry parseLine(std::string_view line) {
    PreferenceEntry e;
    if (line.front() == ';') {
        e.kind = EntryKind::Comment;
        line.remove_prefix(1);
        if (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        e.text = std::string(line);
    } else if (line.front() == '[') {
        e.kind = EntryKind::Group;
        line.remove_prefix(1);
        e.text = std::string(line.substr(0, line.find(']')));
    } else {
        e.kind = EntryKind::Key;
        size_t eq = line.find('=');
        e.key = std::string(trimRight(line.substr(0, eq)));
        if (eq != std::string_view::npos) e.text = std::string(trimLeft(line.substr(eq + 1)));
    }
    return e;
}

// The key entry of the head that matches key (already in the document's
// encoding), or nullptr.
template <typename Doc>
auto findInHead(Doc& doc, std::string_view key) -> decltype(&doc.entries[0]) {
    for (auto& e : doc.entries) {
        if (e.kind == EntryKind::Group) break;
        if (e.kind == EntryKind::Key && sameKey(e.key, key)) return &e;
    }
    return nullptr;
}

}  // namespace

PreferenceDocument parsePreferenceDocument(std::string_view content) {
    PreferenceDocument doc;
    if (content.size() >= 3 && content.substr(0, 3) == kMark) {
        doc.utf8 = true;
        content.remove_prefix(3);
    }
    while (!content.empty()) {
        size_t end = content.find_first_of("\r\n");
        std::string_view line = trimLeft(content.substr(0, end));
        if (!line.empty()) doc.entries.push_back(parseLine(line));
        if (end == std::string_view::npos) break;
        content.remove_prefix(end);
        while (!content.empty() && (content.front() == '\r' || content.front() == '\n')) content.remove_prefix(1);
    }
    return doc;
}

std::string readPreferenceValue(const PreferenceDocument& doc, std::string_view key, std::string_view fallback) {
    std::string wanted = doc.utf8 ? text::latin1ToUtf8(key) : std::string(key);
    const PreferenceEntry* e = findInHead(doc, wanted);
    if (!e) return std::string(fallback);
    std::string_view value = trimLeft(e->text);
    if (doc.utf8) {
        std::string converted = text::utf8ToLatin1(value);
        return std::string(trimRight(converted));
    }
    return std::string(trimRight(value));
}

void writePreferenceValue(PreferenceDocument& doc, std::string_view key, std::string_view value) {
    std::string k = doc.utf8 ? text::latin1ToUtf8(key) : std::string(key);
    std::string v = doc.utf8 ? text::latin1ToUtf8(value) : std::string(value);
    doc.changed = true;
    if (PreferenceEntry* e = findInHead(doc, k)) {
        e->key = std::move(k);
        e->text = std::move(v);
        return;
    }
    size_t at = 0;
    while (at < doc.entries.size() && doc.entries[at].kind != EntryKind::Group) ++at;
    doc.entries.insert(doc.entries.begin() + static_cast<std::ptrdiff_t>(at),
                       PreferenceEntry{EntryKind::Key, std::move(k), std::move(v)});
}

std::string serialisePreferenceDocument(const PreferenceDocument& doc) {
    std::string out;
    if (doc.utf8) {
        out += kMark;
        out += "\r\n";
    }
    for (const PreferenceEntry& e : doc.entries) {
        switch (e.kind) {
        case EntryKind::Group: out += '['; out += e.text; out += "]\r\n"; break;
        case EntryKind::Comment: out += "; "; out += e.text; out += "\r\n"; break;
        case EntryKind::Key: out += e.key; out += " = "; out += e.text; out += "\r\n"; break;
        }
    }
    return out;
}

}  // namespace batkit::prefs
