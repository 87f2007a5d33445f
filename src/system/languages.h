// English names of Windows language identifiers (LANGID: primary language
// in the low 10 bits, sub-language in the high 6 bits), as the language
// commands print them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace batkit::system {

struct LanguageName {
    uint16_t id;
    const char* name;
};

// Ascending by identifier; every identifier once. The names are the
// program's own wording, unusual spellings included.
extern const std::array<LanguageName, 187> LanguageNameTable;

// The name for exactly this identifier; empty when it is not listed (no
// fallback to another sub-language of the same primary language).
std::string_view languageName(uint16_t langId);

}  // namespace batkit::system
