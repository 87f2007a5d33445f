#include "settings/settings.h"

#include "frontend/failure.h"
#include "frontend/reason_text.h"
#include "text/ascii.h"

namespace batkit::settings {

std::string badSettingReason(std::string_view name, std::string_view value, std::string_view why) {
    return std::string(name) + "=" + inQuotes(hideUrlPassword(value)) + " cannot be used: " + std::string(why);
}

bool parseProgramW6432(std::optional<std::string_view> value) {
    return value && value->find_first_not_of(' ') != std::string_view::npos;
}

ErrorMode parseErrorMode(std::optional<std::string_view> value) {
    if (!value) return ErrorMode::Quiet;
    std::string_view v = *value;
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    if (v == "1") return ErrorMode::ExitCode;
    if (v == "2") return ErrorMode::Reason;
    return ErrorMode::Quiet;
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
