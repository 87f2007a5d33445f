// The preference (INI-style) document: a file's bytes held once, walked as
// kept lines (blank lines are not lines), lookups and writes in its
// ungrouped head (the key lines before the first "[group]" line) or in a
// group named by the caller, and the text written back. Texts go in and out
// in the document's own encoding: the bytes of a single-byte file, UTF-8
// for a UTF-8 file (with its mark, or valid UTF-8 without one) and for a
// UTF-16 file, which is held as UTF-8 (a surrogate without its partner in
// the three bytes of its own value) and written back in its own encoding
// unit for unit. Converting them to and from the program's text is the
// caller's. Lines are views into the one buffer and a write is kept aside
// until the text is produced, so a document costs about one copy of its
// file. Pure: the file side is in preference_file_win.*.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace batkit::preferences {

enum class EntryKind { Group, Comment, Key };

// One kept line, as views into the document's bytes.
struct PreferenceLine {
    EntryKind kind = EntryKind::Key;
    std::string_view key;   // key lines only; may be empty
    std::string_view text;  // group name, comment text, or the key's value (untrimmed at its end)
    size_t offset = 0;      // where the line starts in the body
};

// The next kept line of body at or after pos; pos moves past it. False at
// the end.
bool nextPreferenceLine(std::string_view body, size_t& pos, PreferenceLine& line);

// A write kept beside the bytes: key, value and group in the document's
// encoding, and the line of the bytes that it replaces or goes before.
struct PreferenceWrite {
    std::string key, value;
    std::string group;              // empty: the ungrouped head
    size_t at = std::string::npos;  // body offset of that line; npos: after the last line
    bool replaces = false;
    bool addsGroup = false;         // the group is not there: "[group]" goes before the key line
};

// The byte order of a UTF-16 file, which is held as UTF-8.
enum class Utf16 { None, LittleEndian, BigEndian };

struct PreferenceDocument {
    std::string content;  // the file's bytes, a leading UTF-8 mark included (UTF-16: as UTF-8 with the mark)
    bool utf8 = false;    // texts are UTF-8: the file began with EF BB BF, is valid UTF-8, or is UTF-16
    bool mark = false;    // content begins with the UTF-8 mark (a UTF-8 file with one, or UTF-16)
    Utf16 utf16 = Utf16::None;
    std::string oddByte;  // UTF-16: a last byte that makes no unit, written back after the text
    // Zero bytes without a byte-order mark: most likely UTF-16 without its
    // mark, which no single-byte reading would find anything in and a
    // write would destroy. Nothing is read from it or written to it.
    bool unreadable = false;
    bool changed = false;
    std::vector<PreferenceWrite> writes;  // in the order made; at most one per key and group
};

// Why a lookup found nothing.
enum class PreferenceMiss { None, Key, Group };

// Takes the whole file. A leading UTF-8 mark sets utf8 and mark; a UTF-16
// mark (FF FE or FE FF) converts the text to UTF-8 and sets utf8, mark and
// utf16; content without a mark that is valid UTF-8 and holds a byte above
// 0x7F sets utf8 alone. Single-byte and UTF-8 content is not copied.
PreferenceDocument parsePreferenceDocument(std::string content);

// The bytes after the mark.
std::string_view preferenceBody(const PreferenceDocument& doc);

// True when key = value may be written: neither holds CR or LF, and the key
// is one that reading finds again as written (not empty, no "=", not
// starting with "[", ";" or the bytes of the UTF-8 mark, no space or tab at
// either end).
bool acceptablePreferenceWrite(std::string_view key, std::string_view value);
// The same, and a group name that reading finds again: empty (the
// ungrouped head), or without "]", CR or LF and without a space or tab at
// either end.
bool acceptablePreferenceWrite(std::string_view key, std::string_view value, std::string_view group);
bool acceptablePreferenceGroup(std::string_view group);

// The value stored under key in the ungrouped head (group empty) or among
// the key lines of the first "[group]" line whose name matches, up to the
// next group line; leading and trailing spaces and tabs removed; fallback
// when the key or group is not there, the group name is refused, or the
// document is unreadable (miss, when given, says which of the first two).
// ASCII letters of keys and groups match without regard to case. key,
// group and the result are in the document's encoding.
std::string readPreferenceValue(const PreferenceDocument& doc, std::string_view key, std::string_view fallback,
                                std::string_view group = {}, PreferenceMiss* miss = nullptr);

// readPreferenceValue for the last use of doc: the value is cut out of the
// document's own buffer rather than copied, and doc is left empty.
std::string takePreferenceValue(PreferenceDocument& doc, std::string_view key, std::string_view fallback,
                                std::string_view group = {}, PreferenceMiss* miss = nullptr);

// Replaces the first matching key line of the head or of the first
// matching group (the key takes the caller's spelling), or inserts one after
// the last line of that part; a group that is not there is added at the end
// of the document with the key. key, value and group are in the document's
// encoding (well-formed UTF-8 for a UTF-8 or UTF-16 document). The value is
// stored as given, and the document is marked changed. A refused key, value
// or group (see acceptablePreferenceWrite), or an unreadable document,
// changes nothing and gives false.
bool writePreferenceValue(PreferenceDocument& doc, std::string_view key, std::string_view value,
                          std::string_view group = {});

// The length of the text serialisePreferenceDocument produces.
uint64_t serialisedPreferenceSize(const PreferenceDocument& doc);

// The file content for doc: the UTF-8 mark and an empty line for a UTF-8
// document with a mark, then one CR LF line per kept line in normal form
// ("[name]", "; comment", "key = value"), the write applied; for a UTF-16
// document the same text in UTF-16 of its byte order, its mark first and its
// odd last byte, if any, at the end. It is handed to put in pieces of at
// most buffer.capacity() bytes (at least 1), collected in buffer, which is
// never grown. False as soon as put gives false.
bool serialisePreferenceDocument(const PreferenceDocument& doc, std::string& buffer,
                                 const std::function<bool(std::string_view)>& put);

// The whole content at once, for small documents.
std::string serialisePreferenceDocument(const PreferenceDocument& doc);

}  // namespace batkit::preferences
