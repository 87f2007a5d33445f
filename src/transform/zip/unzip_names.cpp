#include "transform/zip/unzip_names.h"

#include <array>

#include "io/device_names.h"
#include "transform/zip/zip_format.h"

namespace batkit::transform {

namespace {

// Length of the UTF-8 sequence that lead starts, 0 for a byte that cannot
// start one.
size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes the well-formed sequence at bytes[i]; 0 when it is ill-formed.
size_t decodeAt(std::string_view bytes, size_t i, char32_t& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
    const size_t n = sequenceLength(b(0));
    if (n == 0 || i + n > bytes.size()) return 0;
    if (n == 1) {
        cp = b(0);
        return 1;
    }
    for (size_t k = 1; k < n; ++k)
        if ((b(k) & 0xC0) != 0x80) return 0;
    // The second byte's range rules out overlong forms, surrogates and
    // code points above U+10FFFF.
    if (n == 3 && ((b(0) == 0xE0 && b(1) < 0xA0) || (b(0) == 0xED && b(1) > 0x9F))) return 0;
    if (n == 4 && ((b(0) == 0xF0 && b(1) < 0x90) || (b(0) == 0xF4 && b(1) > 0x8F))) return 0;
    static constexpr std::array<unsigned char, 5> kLeadMask = {0, 0x7F, 0x1F, 0x0F, 0x07};
    cp = b(0) & kLeadMask[n];
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (b(k) & 0x3F);
    return n;
}

bool isSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

bool hasForbiddenCharacter(std::u16string_view component) {
    for (char16_t c : component)
        if (c < 0x20 || std::u16string_view(u"<>:\"|?*").find(c) != std::u16string_view::npos) return true;
    return false;
}

bool isTargetSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool isWellFormedUtf8(std::string_view bytes) {
    char32_t cp;
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = decodeAt(bytes, i, cp);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::u16string utf8ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        char32_t cp;
        const size_t n = decodeAt(bytes, i, cp);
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
    if (const auto unicode = unicodePathOf(extra, stored); unicode && isWellFormedUtf8(*unicode))
        return utf8ToUtf16(unicode->substr(0, unicode->find('\0')));
    stored = stored.substr(0, stored.find('\0'));
    if ((flags & kUtf8NameFlag) != 0 || isWellFormedUtf8(stored)) return utf8ToUtf16(stored);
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
