/*
 * Builds a voice list of a count and comma-separated names, takes the first name back out, and
 * puts voice markup before a text.
 */
#include "desktop/speech_text.h"

#include "frontend/numbers.h"

namespace batkit::desktop {

std::string voiceList(const std::vector<std::string>& names) {
    std::string list = formatDecimal(static_cast<int64_t>(names.size()));
    for (const std::string& name : names) {
        list += ',';
        list += name;
    }
    return list;
}

std::string firstVoiceName(std::string_view list) {
    const size_t comma = list.find(',');
    // An empty list is just "0", without a comma; "2,Ann,Bob" gives "Ann".
    if (comma == std::string_view::npos) return {};
    std::string_view rest = list.substr(comma + 1);
    return std::string(rest.substr(0, rest.find(',')));
}

std::string speechRequest(std::string_view voiceName, int pitch, std::string_view text) {
    std::string request;
    // Without a voice name the pitch is left out too, and the request is the bare text.
    if (!voiceName.empty()) {
        request += "<voice required=\"Name=";
        request += voiceName;
        request += "\"/><pitch absmiddle=\"";
        request += formatDecimal(pitch);
        request += "\"/>";
    }
    request += text;
    return request;
}

}  // namespace batkit::desktop
