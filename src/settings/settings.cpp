#include "settings/settings.h"

namespace batkit::settings {

bool parseProgramW6432(std::optional<std::string_view> value) {
    return value && value->find_first_not_of(' ') != std::string_view::npos;
}

}  // namespace batkit::settings
