/*
 * Text rules for zip entry names, target paths and entry times, with no file access of its own.
 * One direction turns disk names into entry bytes; the other decodes stored bytes and plans where
 * an entry lands below a target folder. Folder creation reaches the disk through two callbacks, so
 * the recursion can run without a file system.
 */
#include "transform/zip_names.h"

#include <algorithm>

#include "text/paths.h"
#include "text/utf8.h"

namespace batkit::transform {

std::string withTrailingBackslash(std::string_view folder) {
    std::string s(folder);
    if (s.empty() || s.back() != '\\') s += '\\';
    return s;
}

// The prefix test is exact, letter case included; a path that does not begin with base keeps its
// full length.
std::string entryNameBelow(std::string_view fullPath, std::string_view base) {
    if (fullPath.substr(0, base.size()) == base) fullPath.remove_prefix(base.size());
    return text::latin1ToUtf8(fullPath);
}

std::string entryNameFromWide(std::u16string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        uint32_t cp = name[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600, written below as F0 9F 98 80. The extra ++i keeps the low half from being
            // read again as unpaired.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool needsUtf8Flag(std::string_view nameBytes) {
    for (char c : nameBytes)
        if (static_cast<unsigned char>(c) > 0x7F) return true;
    return false;
}

std::string entryNameFromArchive(std::string_view storedBytes) {
    storedBytes = storedBytes.substr(0, kEntryNameLimit);
    // Without a zero byte, find gives npos and substr keeps everything.
    storedBytes = storedBytes.substr(0, storedBytes.find('\0'));
    // The overlong form C0 80 decodes to a zero byte; single-byte text ends
    // there, as the file system call that receives the path would see it.
    std::string name = text::utf8ToLatin1(storedBytes);
    name.resize(std::min(name.size(), name.find('\0')));
    return name;
}

// Compares whole components, so "a\..\b" is caught and "a..b" is not. It splits at "\" alone, so
// "/" must be converted first.
bool hasParentComponent(std::string_view name) {
    size_t start = 0;
    while (true) {
        const size_t end = name.find('\\', start);
        if (name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..")
            return true;
        if (end == std::string_view::npos) return false;
        start = end + 1;
    }
}

EntryPlan planEntry(std::string_view target, std::string_view name, uint64_t uncompressedSize,
                    uint32_t externalAttributes) {
    EntryPlan plan;
    std::string rel(name);
    for (char& c : rel)
        if (c == '/') c = '\\';
    // Refused before any path is built; the caller gets the plan with its default values.
    if (hasParentComponent(rel)) return plan;
    plan.path = std::string(target) + rel;
    for (char& c : plan.path)
        if (c == '/') c = '\\';
    const bool folder = uncompressedSize == 0 &&
                        ((!name.empty() && name.back() == '\\') || (externalAttributes & 0x10) != 0);
    plan.kind = folder ? EntryPlan::Kind::Folder : EntryPlan::Kind::File;
    return plan;
}

// Recurses to the nearest existing ancestor, then creates folders on the way back, parents first.
void makeFolderPath(std::string p, const std::function<bool(const std::string&)>& isFolder,
                    const std::function<void(const std::string&)>& createFolder) {
    if (p.empty()) return;
    if (p.back() == '\\') p.pop_back();
    // Fewer than three characters, such as "C:", leaves nothing to create.
    if (p.size() < 3 || isFolder(p)) return;
    const std::string parent = text::pathPart(p);
    // A path that is its own parent would recurse forever.
    if (parent == p) return;
    makeFolderPath(parent, isFolder, createFolder);
    while (!p.empty() && (p.back() == ' ' || p.back() == '/' || p.back() == '\\')) p.pop_back();
    if (!p.empty()) createFolder(p);
}

ZipTime clampToZipRange(ZipTime t) {
    if (t.year < 1980) return ZipTime{};
    // Seconds are stored halved, so 58 is the highest even value.
    if (t.year > 2107) return ZipTime{2107, 12, 31, 23, 59, 58};
    return t;
}

}  // namespace batkit::transform
