// The preference document tied to its file on Win32. A read opens the file
// as every file command does (shared reading, writing and deleting;
// devices refused), reads it whole and parses it. A write takes the file's
// writer lock, reads the file as it is then, applies the change and puts
// the new text in place with one move from a temporary file beside it, so
// the file holds the old text or the new one, never a mix, whenever the run
// ends.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/failure.h"
#include "preferences/preference_document.h"

namespace batkit::preferences {

// How long a writer waits for the writers before it (other runs writing the
// same file) to finish.
inline constexpr unsigned kWriterWaitMs = 30000;

// How long the final move keeps trying while another program has the file
// open in a way that refuses it.
inline constexpr unsigned kReplaceRetryMs = 3000;

// The new text goes to the temporary file in pieces of this size; a
// smaller file goes out in one write.
inline constexpr size_t kWritePieceBytes = 4u << 20;

// The parsed file; nullopt when it is missing, a folder or a device, cannot
// be opened or is too large to hold in memory.
std::optional<PreferenceDocument> readPreferenceFile(const std::u16string& path);

// A key, value or group as the command line passed it, in the document's
// encoding: UTF-8 for a UTF-8 or UTF-16 document (every character whole;
// in UTF-16 even a surrogate without its partner), the ANSI code page for a
// single-byte one. lost: a character the encoding lacks became "?".
std::string toDocumentText(const PreferenceDocument& doc, std::u16string_view text, bool& lost);

// A value of the document in the program's text code page, without
// look-alikes. lost: a character the code page lacks became "?".
std::string toProgramText(const PreferenceDocument& doc, std::string value, bool& lost);

// "the ANSI code page" or "UTF-8": what the document's texts are in, as
// failures name it.
const char* documentEncodingWords(const PreferenceDocument& doc);

// Changes the file under its writer lock: change receives the document of
// the file as it is then (empty when the file does not exist yet) and says
// whether anything changed. Writes nothing when the lock cannot be had, the
// file exists but cannot be read, is read-only or is not a disk file, or
// the new text cannot be written in full; the file then keeps its bytes,
// and failure says why.
void changePreferenceFile(const std::u16string& path, const std::function<bool(PreferenceDocument&)>& change,
                          Failure& failure);

}  // namespace batkit::preferences
