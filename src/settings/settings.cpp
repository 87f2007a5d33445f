#include "settings/settings.h"

#include "text/ascii.h"

namespace batkit::settings {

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

std::optional<TitleMatch> parseTitleMatch(std::optional<std::string_view> value) {
    if (!value) return TitleMatch::Exact;
    const std::string_view v = text::trimBlanks(*value);
    if (v.empty() || text::equalsNoCase(v, "exact")) return TitleMatch::Exact;
    if (text::equalsNoCase(v, "start")) return TitleMatch::Start;
    if (text::equalsNoCase(v, "contains")) return TitleMatch::Contains;
    return std::nullopt;
}

}  // namespace batkit::settings
