#include "settings/environment_win.h"

#include <windows.h>

#include <vector>

#include "settings/settings.h"
#include "win32/wide_text.h"

namespace batkit::settings {

std::optional<std::string> readVariable(const char* name) {
    const std::wstring wideName = win32::toWide(name);
    std::vector<wchar_t> value(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            // Set but empty reads as 0 with no error.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::string();
        }
        // In the ANSI code page whatever the console's: a proxy's credentials
        // go into requests, whose bytes must not depend on where the run started.
        if (n < value.size()) return win32::toCodePage(std::wstring_view(value.data(), n), CP_ACP);
        value.resize(n);  // n counts the terminator when the buffer was short
    }
}

bool programW6432Set() { return parseProgramW6432(readVariable(kProgramW6432)); }

std::optional<uint32_t> dialogTimeout(std::string& badValue) {
    const std::optional<std::string> value = readVariable(kBatkitDialogTimeout);
    const std::optional<uint32_t> seconds = parseDialogTimeout(value);
    if (!seconds) badValue = *value;
    return seconds;
}

ErrorMode errorMode() { return parseErrorMode(readVariable(kBatkitErrors)); }

std::optional<TitleMatch> titleMatch(std::string& badValue) {
    const std::optional<std::string> value = readVariable(kBatkitTitleMatch);
    const std::optional<TitleMatch> match = parseTitleMatch(value);
    if (!match) badValue = *value;
    return match;
}

}  // namespace batkit::settings
