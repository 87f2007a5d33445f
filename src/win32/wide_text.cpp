#include "win32/wide_text.h"

#include <atomic>

namespace batkit::win32 {

namespace {

template <typename Char>
bool isAscii(std::basic_string_view<Char> text) {
    for (Char c : text)
        if (static_cast<unsigned>(c) >= 0x80) return false;
    return true;
}

// A code page this program can write its text in: one that reads every
// printable ASCII byte as that character (no EBCDIC, no UTF-7).
bool keepsAscii(UINT codePage) {
    char ascii[0x5F];
    for (int i = 0; i < 0x5F; ++i) ascii[i] = static_cast<char>(0x20 + i);
    wchar_t wide[0x5F];
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, ascii, 0x5F, wide, 0x5F) != 0x5F) return false;
    for (int i = 0; i < 0x5F; ++i)
        if (wide[i] != static_cast<wchar_t>(0x20 + i)) return false;
    return true;
}

// The code pages whose conversion takes no flags (and, for UTF-8 and
// UTF-7, no default character).
bool takesNoFlags(UINT codePage) {
    return codePage == CP_UTF8 || codePage == CP_UTF7 || codePage == 42 || (codePage >= 50220 && codePage <= 50229) ||
           (codePage >= 57002 && codePage <= 57011);
}

bool isHighSurrogate(wchar_t c) { return c >= 0xD800 && c < 0xDC00; }
bool isLowSurrogate(wchar_t c) { return c >= 0xDC00 && c < 0xE000; }

// UTF-16 with every unpaired surrogate as "?": UTF-8 has no form for one,
// and the system would put U+FFFD in its place.
std::wstring pairedOnly(std::wstring_view text, bool& replaced) {
    std::wstring out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        if (isHighSurrogate(out[i]) && i + 1 < out.size() && isLowSurrogate(out[i + 1])) {
            ++i;
        } else if (isHighSurrogate(out[i]) || isLowSurrogate(out[i])) {
            out[i] = L'?';
            replaced = true;
        }
    }
    return out;
}

}  // namespace

UINT textCodePage() {
    static std::atomic<UINT> cached{0};
    UINT codePage = cached.load(std::memory_order_relaxed);
    if (codePage != 0) return codePage;
    codePage = GetConsoleOutputCP();
    if (codePage == 0 || (codePage != GetACP() && !keepsAscii(codePage))) codePage = GetACP();
    cached.store(codePage, std::memory_order_relaxed);
    return codePage;
}

bool textIsAnsi() { return textCodePage() == GetACP(); }

std::wstring toWide(std::string_view text) { return toWide(text, textCodePage()); }

std::wstring toWide(std::string_view text, UINT codePage) {
    if (text.empty() || text.size() > 0x7FFFFFFF) return {};
    if (isAscii(text)) return std::wstring(text.begin(), text.end());
    const int length = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), n) != n) return {};
    return wide;
}

std::string toAnsi(std::wstring_view text, bool* lost) { return toCodePage(text, textCodePage(), lost); }

std::string toCodePage(std::wstring_view text, UINT codePage, bool* lost) {
    if (lost) *lost = false;
    if (text.empty() || text.size() > 0x3FFFFFFF) return {};
    // Every code page the text is written in holds ASCII as it is.
    if (isAscii(text)) return std::string(text.begin(), text.end());
    if (codePage == CP_ACP) codePage = GetACP();
    bool replaced = false;
    std::wstring paired;
    if (codePage == CP_UTF8) {
        paired = pairedOnly(text, replaced);
        text = paired;
    }
    const int length = static_cast<int>(text.size());
    // Without the flag the system picks a character that looks alike; the
    // code pages that take no flags have none to pick from (UTF-8 holds
    // every character).
    const bool plain = takesNoFlags(codePage);
    const DWORD flags = plain ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* fallback = codePage == CP_UTF8 || codePage == CP_UTF7 ? nullptr : "?";
    BOOL usedFallback = FALSE;
    BOOL* used = fallback ? &usedFallback : nullptr;
    const int n = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, fallback, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n), '\0');
    if (WideCharToMultiByte(codePage, flags, text.data(), length, out.data(), n, fallback, used) != n) return {};
    if (lost) *lost = replaced || usedFallback != FALSE;
    return out;
}

}  // namespace batkit::win32
