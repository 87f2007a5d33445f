/*
 * Converts between byte text and UTF-16 with paired system calls: the first measures, the second
 * fills a string of that size. Empty input and failure both return an empty string.
 */
#include "win32/wide_text.h"

namespace batkit::win32 {

std::wstring toWide(std::string_view text, UINT codePage) {
    if (text.empty() || text.size() > 0x7FFFFFFF) return {};
    const int length = static_cast<int>(text.size());
    // The explicit length means no terminator is needed in text or counted in n.
    const int n = MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(codePage, 0, text.data(), length, wide.data(), n) != n) return {};
    return wide;
}

std::string toAnsi(std::wstring_view text, bool* lost) {
    if (lost) *lost = false;
    // At two bytes per unit, 0x3FFFFFFF units give 0x7FFFFFFE bytes, which still fits an int.
    if (text.empty() || text.size() > 0x3FFFFFFF) return {};
    const int length = static_cast<int>(text.size());
    // A system whose ANSI code page is UTF-8 has every character and takes
    // neither the flag nor a default character.
    const bool utf8 = GetACP() == CP_UTF8;
    // Without this flag a character could become a lookalike without being reported as lost.
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* fallback = utf8 ? nullptr : "?";
    const int n = WideCharToMultiByte(CP_ACP, flags, text.data(), length, nullptr, 0, fallback, nullptr);
    if (n <= 0) return {};
    std::string ansi(static_cast<size_t>(n), '\0');
    BOOL usedFallback = FALSE;
    if (WideCharToMultiByte(CP_ACP, flags, text.data(), length, ansi.data(), n, fallback, utf8 ? nullptr : &usedFallback) !=
        n)
        return {};
    // Reached only on success, so lost stays false when a conversion fails.
    if (lost) *lost = usedFallback != FALSE;
    return ansi;
}

}  // namespace batkit::win32
