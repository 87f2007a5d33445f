#include "transform/zip/unzip_names.h"

#include "io/device_names.h"
#include "text/utf8.h"
#include "transform/zip/zip_format.h"

namespace batkit::transform {

namespace {

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

bool hasForbiddenCharacter(std::u16string_view component) {
    for (char16_t c : component)
        if (c < 0x20 || std::u16string_view(u"<>:\"|?*").find(c) != std::u16string_view::npos) return true;
    return false;
}

bool isTargetSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::u16string utf8ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        uint32_t cp;
        const size_t n = text::utf8SequenceAt(bytes, i, cp);
        if (n == 0) {
            out.push_back(u'\uFFFD');
            // One replacement for the lead byte and the continuation bytes
            // that follow it.
            ++i;
            while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80) ++i;
            continue;
        }
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::u16string entryNameToUtf16(std::string_view stored, uint16_t flags, std::string_view extra,
                                const OemDecoder& oem) {
    if (const auto unicode = unicodePathOf(extra, stored); unicode && text::isUtf8(*unicode))
        return utf8ToUtf16(unicode->substr(0, unicode->find('\0')));
    stored = stored.substr(0, stored.find('\0'));
    if ((flags & kUtf8NameFlag) != 0 || text::isUtf8(stored)) return utf8ToUtf16(stored);
    return oem ? oem(stored) : utf8ToUtf16(stored);
}

EntryTarget planEntryTarget(std::u16string_view name, uint64_t uncompressedSize, uint32_t externalAttributes) {
    EntryTarget plan;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !isSeparator(name[end])) ++end;
        std::u16string_view component = name.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == u".") continue;
        if (component == u"..") return EntryTarget{};
        while (!component.empty() && (component.back() == u'.' || component.back() == u' '))
            component.remove_suffix(1);
        if (component.empty() || hasForbiddenCharacter(component) || io::isReservedDeviceName(component)) return EntryTarget{};
        plan.components.emplace_back(component);
    }
    const bool folder = (!name.empty() && isSeparator(name.back())) ||
                        (uncompressedSize == 0 && (externalAttributes & 0x10) != 0);
    if (plan.components.empty() && (!folder || name.empty())) return EntryTarget{};
    plan.kind = folder ? EntryTarget::Kind::Folder : EntryTarget::Kind::File;
    return plan;
}

std::string trimTargetFolder(std::string_view folder) {
    std::string s(folder);
    const auto isRoot = [&] {
        return s.size() == 1 ? isTargetSeparator(s[0]) : s.size() == 3 && s[1] == ':' && isTargetSeparator(s[2]);
    };
    while (!s.empty()) {
        const char c = s.back();
        if ((isTargetSeparator(c) && !isRoot()) || c == ' ') {
            s.pop_back();
            continue;
        }
        if (c == '.') {
            const size_t sep = s.find_last_of("\\/");
            const std::string_view last = std::string_view(s).substr(sep == std::string::npos ? 0 : sep + 1);
            if (last == "." || last == "..") break;
            s.pop_back();
            continue;
        }
        break;
    }
    return s;
}

std::u16string trimTargetFolder(std::u16string_view folder) {
    std::string shadow;
    shadow.reserve(folder.size());
    for (char16_t c : folder) shadow += c < 0x80 ? static_cast<char>(c) : 'x';
    return std::u16string(folder.substr(0, trimTargetFolder(shadow).size()));
}

}  // namespace batkit::transform
