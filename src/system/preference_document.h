// The preference (INI-style) document: the kept lines of a file as an
// ordered list, lookups and writes in its ungrouped head (the key lines
// before the first "[group]" line), and the text written back. Pure: the
// file side is in preference_file_win.*.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace batkit::prefs {

enum class EntryKind { Group, Comment, Key };

struct PreferenceEntry {
    EntryKind kind = EntryKind::Key;
    std::string key;   // key entries only; may be empty
    std::string text;  // group name, comment text, or the key's value (untrimmed at its end)
};

struct PreferenceDocument {
    bool utf8 = false;  // the file began with EF BB BF; entry texts are UTF-8 bytes
    std::vector<PreferenceEntry> entries;
    bool changed = false;
};

// Parses a whole file: a leading UTF-8 mark sets utf8 and is skipped. Blank
// lines produce nothing.
PreferenceDocument parsePreferenceDocument(std::string_view content);

// The value stored under key in the ungrouped head, leading and trailing
// spaces and tabs removed; fallback when the key is not there. ASCII letters
// match without regard to case. key and the result are single-byte text.
std::string readPreferenceValue(const PreferenceDocument& doc, std::string_view key, std::string_view fallback);

// Replaces the first matching key line of the head (the key takes the
// caller's spelling) or inserts one at the end of the head; the value is
// stored as given. Always marks the document changed.
void writePreferenceValue(PreferenceDocument& doc, std::string_view key, std::string_view value);

// The file content for doc: the UTF-8 mark and an empty line for a UTF-8
// document, then one CR LF line per entry.
std::string serialisePreferenceDocument(const PreferenceDocument& doc);

}  // namespace batkit::prefs
