#include "preferences/preference_file_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string_view>

#include "io/device_names.h"
#include "io/file_io_win.h"
#include "io/refusals.h"
#include "text/ascii.h"
#include "text/utf8.h"
#include "win32/wide_text.h"
#include "win32/handle.h"
#include "win32/mutex.h"

namespace batkit::preferences {

namespace {

// The name of the file's writer lock: the identity of its folder (volume
// and file index, the same however the folder is spelled or reached) and
// the file's name in upper case, hashed. Empty when the folder cannot be
// opened.
std::wstring writerLockName(const std::u16string& path) {
    const std::optional<io::FolderAndName> parts = io::folderAndName(path);
    if (!parts) return {};
    std::wstring fileName = parts->name;
    const win32::FileHandle dir(CreateFileW(parts->folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!dir || !GetFileInformationByHandle(dir.get(), &info)) return {};
    CharUpperBuffW(fileName.data(), static_cast<DWORD>(fileName.size()));
    uint64_t hash = 14695981039346656037ull;  // FNV-1a over the UTF-16 units
    for (wchar_t c : fileName) hash = (hash ^ static_cast<uint16_t>(c)) * 1099511628211ull;
    wchar_t text[80];
    wsprintfW(text, L"batkit-preferences-%08lX-%08lX%08lX-%08lX%08lX", info.dwVolumeSerialNumber, info.nFileIndexHigh,
              info.nFileIndexLow, static_cast<DWORD>(hash >> 32), static_cast<DWORD>(hash));
    return text;
}

// Writes the document's text into the replacement in pieces of a fixed
// buffer, so memory stays near one copy of the file.
bool writeText(io::ReplacementFile& out, const PreferenceDocument& doc) {
    const uint64_t size = serialisedPreferenceSize(doc);
    std::string buffer;
    try {
        buffer.reserve(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(size, 1), kWritePieceBytes)));
    } catch (const std::exception&) {
        return false;
    }
    const auto put = [&out](std::string_view piece) {
        return out.write(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
    };
    return serialisePreferenceDocument(doc, buffer, put) && out.ok();
}

}  // namespace

std::string toDocumentText(const PreferenceDocument& doc, std::u16string_view text, bool& lost) {
    lost = false;
    if (!doc.utf8) return win32::toCodePage(text, CP_ACP, &lost);
    return text::utf16ToUtf8(text, doc.utf16 != Utf16::None, &lost);
}

std::string toProgramText(const PreferenceDocument& doc, std::string value, bool& lost) {
    lost = false;
    if (text::isAscii(value) || (!doc.utf8 && win32::textIsAnsi())) return value;
    if (!doc.utf8) return win32::toAnsi(win32::toWide(value, CP_ACP), &lost);
    bool malformed = false;
    const std::u16string wide = text::utf8ToUtf16(value, &malformed);
    std::string().swap(value);  // the value's bytes go before the text is made
    std::string out = win32::toAnsi(wide, &lost);
    lost = lost || malformed;
    return out;
}

const char* documentEncodingWords(const PreferenceDocument& doc) { return doc.utf8 ? "UTF-8" : "the ANSI code page"; }

std::optional<PreferenceDocument> readPreferenceFile(const std::u16string& path) {
    const win32::FileHandle file = io::openForReading(path);
    if (!file) return std::nullopt;
    // A file the process cannot hold (above the largest file size, or more
    // than the free address space) is not read at all: it behaves as one
    // that cannot be opened.
    std::string content;
    if (!io::readWholeFile(file.get(), content)) return std::nullopt;
    return parsePreferenceDocument(std::move(content));
}

void changePreferenceFile(const std::u16string& path, const std::function<bool(PreferenceDocument&)>& change,
                          Failure& failure) {
    const std::string plain = win32::toAnsi(path), name = inQuotes(plain);
    const auto failed = [&](const char* verb, DWORD error) { failure.noteFile(verb, plain, error); };
    if (path.empty()) return failure.note(Outcome::Usage, "no file was given");
    if (io::isDevicePath(path)) return failed("write", io::kRefusedDevice);
    const std::wstring lockName = writerLockName(path);
    if (lockName.empty()) return failed("write", ERROR_PATH_NOT_FOUND);  // no such folder
    // Writers of the same file from parallel runs take turns, so none loses
    // another's key; a lock in the global namespace also covers other
    // sessions, and the session's own serves where that is not allowed.
    std::optional<win32::HeldMutex> lock;
    lock.emplace(L"Global\\" + lockName, kWriterWaitMs);
    if (lock->missing()) lock.emplace(L"Local\\" + lockName, kWriterWaitMs);
    if (!*lock)
        return failure.note(Outcome::Access, "another writer held " + name + " for 30 s; nothing was written");
    std::optional<PreferenceDocument> doc;
    const DWORD attributes = GetFileAttributesW(io::widePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_NOT_FOUND) return failed("write", error);  // there, but it cannot be looked at
        doc = PreferenceDocument{};
    } else {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) return failed("write", io::kRefusedFolder);
        if (attributes & FILE_ATTRIBUTE_READONLY) return failed("write", io::kRefusedReadOnly);
        doc = readPreferenceFile(path);
        if (!doc) return failed("read", GetLastError());
    }
    if (doc->unreadable)
        return failure.note(Outcome::BadData, name + " holds zero bytes but no byte-order mark; it was left as it is");
    if (!change(*doc) || !doc->changed) return;
    io::ReplacementFile out(path);
    if (!out.ok()) return failed("write", GetLastError());
    if (!writeText(out, *doc)) return failed("write", out.writeError() != 0 ? out.writeError() : DWORD{ERROR_NOT_ENOUGH_MEMORY});
    if (!out.commit(kReplaceRetryMs)) return failed("replace", GetLastError());
    // The new file keeps the old one's hidden and system marks.
    const DWORD kept = attributes == INVALID_FILE_ATTRIBUTES
                           ? 0
                           : attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    if (kept & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) SetFileAttributesW(io::widePath(path).c_str(), kept);
}

}  // namespace batkit::preferences
