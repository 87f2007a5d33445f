#include "desktop/dialog_text.h"

#include "frontend/numbers.h"
#include "settings/settings.h"

namespace batkit::desktop {

namespace {

constexpr size_t kMaxName = 259;  // MAX_PATH less the terminating zero

// The rules below on single-byte and on UTF-16 text alike; only ASCII
// characters take part in them.
template <typename String>
String filterListOf(const String& pattern) {
    using Char = typename String::value_type;
    // Text after an embedded zero is dropped; without one, find gives npos and the whole pattern
    // is taken.
    String list = pattern.substr(0, pattern.find(Char(0)));
    for (Char& c : list)
        if (c == Char('|')) c = Char(0);
    // "Text|*.txt" becomes Text, zero, *.txt and three zeros: one ends the last string, the next
    // ends the list.
    list.append(3, Char(0));
    return list;
}

template <typename String>
bool usableFileName(const String& name) {
    if (name.empty()) return false;
    for (auto ch : name) {
        // Going through the unsigned type keeps byte 0xE9 at 233 where char is signed, instead of
        // sign-extending it.
        const auto c = static_cast<uint32_t>(static_cast<std::make_unsigned_t<decltype(ch)>>(ch));
        if (c < 0x20) return false;
        switch (c) {
        case '"': case '\\': case '/': case ':': case '*': case '?': case '<': case '>': case '|':
            return false;
        default:
            break;
        }
    }
    return true;
}

template <typename String>
BasicInitialFile<String> initialFileOf(const String& defaultFile) {
    using Char = typename String::value_type;
    BasicInitialFile<String> init;
    size_t slash = defaultFile.rfind(Char('\\'));
    // "C:\docs\a.txt" splits into "C:\docs" and "a.txt". With only a leading backslash the whole
    // text becomes the name, which the check below then clears.
    if (slash != String::npos && slash > 0) {
        init.directory = defaultFile.substr(0, slash);
        init.fileName = defaultFile.substr(slash + 1);
    } else {
        init.fileName = defaultFile;
    }
    // runFileDialog copies the name into a zeroed MAX_PATH array without a check of its own, so
    // this cut keeps room for the terminator.
    if (init.fileName.size() > kMaxName) init.fileName.resize(kMaxName);
    // A wildcard such as "C:\docs\*.txt" loses its name but keeps its directory.
    if (!usableFileName(init.fileName)) init.fileName.clear();
    return init;
}

template <typename String>
String initialFolderOf(const String& folder) {
    using Char = typename String::value_type;
    // Cut first, so that a backslash left at the end by the cut is removed too.
    String path = folder.substr(0, kMaxName);
    if (path.size() > 3 && path.back() == Char('\\')) path.pop_back();
    return path;
}

template <typename String>
String withTrailingBackslashOf(const String& path) {
    using Char = typename String::value_type;
    // The empty test must come first, as back() on an empty string is undefined.
    if (path.empty() || path.back() == Char('\\')) return path;
    return path + Char('\\');
}

}  // namespace

std::optional<uint32_t> timeoutArgument(std::string_view text) {
    if (!isWholeNumber(text)) return std::nullopt;
    const int64_t seconds = parseInteger(text);
    if (seconds < 0 || seconds > settings::kMaxDialogTimeoutSeconds) return std::nullopt;
    return static_cast<uint32_t>(seconds);
}

// Matches the full 64-bit value, so 4294967300 gives 0 rather than being narrowed to 4. The caller
// detects a rejected type by comparing the result with its request.
int messageBoxCheckType(int64_t requested) {
    switch (requested) {
    case 0: case 1: case 4: case 16: case 32: case 48: case 64:
        return static_cast<int>(requested);
    default:
        return 0;
    }
}

std::string filterList(const std::string& pattern) { return filterListOf(pattern); }
std::u16string filterList(const std::u16string& pattern) { return filterListOf(pattern); }
InitialFile initialFile(const std::string& defaultFile) { return initialFileOf(defaultFile); }
WideInitialFile initialFile(const std::u16string& defaultFile) { return initialFileOf(defaultFile); }
bool isUsableFileName(const std::string& name) { return usableFileName(name); }
bool isUsableFileName(const std::u16string& name) { return usableFileName(name); }
std::string initialFolder(const std::string& folder) { return initialFolderOf(folder); }
std::u16string initialFolder(const std::u16string& folder) { return initialFolderOf(folder); }
std::string withTrailingBackslash(const std::string& path) { return withTrailingBackslashOf(path); }
std::u16string withTrailingBackslash(const std::u16string& path) { return withTrailingBackslashOf(path); }

}  // namespace batkit::desktop
