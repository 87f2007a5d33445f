#include "settings/environment_win.h"

#include <windows.h>

#include <vector>

#include "settings/settings.h"
#include "win32/wide_text.h"

namespace batkit::settings {

namespace {

std::optional<std::wstring> wideVariable(const char* name) {
    const std::wstring wideName = win32::toWide(name);
    std::vector<wchar_t> value(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(wideName.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            // Set but empty reads as 0 with no error.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
            return std::wstring();
        }
        if (n < value.size()) return std::wstring(value.data(), n);
        value.resize(n);  // n counts the terminator when the buffer was short
    }
}

}  // namespace

std::optional<std::string> readVariable(const char* name) {
    // In the ANSI code page whatever the console's: a proxy's credentials
    // go into requests, whose bytes must not depend on where the run started.
    const std::optional<std::wstring> value = wideVariable(name);
    if (!value) return std::nullopt;
    return win32::toCodePage(*value, CP_ACP);
}

std::string shownVariable(const char* name) {
    const std::optional<std::wstring> value = wideVariable(name);
    return value ? win32::toAnsi(*value) : std::string();
}

bool programW6432Set() { return parseProgramW6432(readVariable(kProgramW6432)); }

std::optional<uint32_t> dialogTimeout(std::string& badValue) {
    const std::optional<std::string> value = readVariable(kBatkitDialogTimeout);
    const std::optional<uint32_t> seconds = parseDialogTimeout(value);
    if (!seconds) badValue = shownVariable(kBatkitDialogTimeout);
    return seconds;
}

ErrorMode errorMode() { return parseErrorMode(readVariable(kBatkitErrors)); }

std::optional<TitleMatch> titleMatch(std::string& badValue) {
    const std::optional<std::string> value = readVariable(kBatkitTitleMatch);
    const std::optional<TitleMatch> match = parseTitleMatch(value);
    if (!match) badValue = shownVariable(kBatkitTitleMatch);
    return match;
}

}  // namespace batkit::settings
