#include "settings/settings.h"

#include "frontend/failure.h"
#include "frontend/reason_text.h"
#include "text/ascii.h"

namespace batkit::settings {

std::string badSettingReason(std::string_view name, std::string_view value, std::string_view why) {
    return std::string(name) + "=" + inQuotes(hideValuePassword(value)) + " cannot be used: " + std::string(why);
}

bool parseProgramW6432(std::optional<std::string_view> value) {
    return value && value->find_first_not_of(' ') != std::string_view::npos;
}

namespace {

std::string_view withoutSpaces(std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return v;
}

}  // namespace

std::optional<uint32_t> parseDialogTimeout(std::optional<std::string_view> value) {
    if (!value) return 0;
    const std::string_view v = withoutSpaces(*value);
    uint32_t seconds = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        seconds = seconds * 10 + static_cast<uint32_t>(c - '0');
        if (seconds > kMaxDialogTimeoutSeconds) return std::nullopt;
    }
    return seconds;
}

ErrorMode parseErrorMode(std::optional<std::string_view> value) {
    if (!value) return ErrorMode::Quiet;
    const std::string_view v = withoutSpaces(*value);
    if (v == "1") return ErrorMode::ExitCode;
    if (v == "2") return ErrorMode::Reason;
    return ErrorMode::Quiet;
}

std::string dialogTimeoutRefusal(std::string_view value) {
    if (parseDialogTimeout(value)) return {};
    return "a time-out is a whole number of seconds from 0 to " + std::to_string(kMaxDialogTimeoutSeconds);
}

std::string titleMatchRefusal(std::string_view value) {
    return parseTitleMatch(value) ? std::string() : std::string("it is none of exact, start and contains");
}

std::optional<TitleMatch> parseTitleMatch(std::optional<std::string_view> value) {
    if (!value) return TitleMatch::Exact;
    const std::string_view v = text::trimBlanks(*value);
    if (v.empty() || text::equalsNoCase(v, "exact")) return TitleMatch::Exact;
    if (text::equalsNoCase(v, "start")) return TitleMatch::Start;
    if (text::equalsNoCase(v, "contains")) return TitleMatch::Contains;
    return std::nullopt;
}

}  // namespace batkit::settings
