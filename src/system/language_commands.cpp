// The language commands: an English name for the user-interface
// language from the language table; nothing for an identifier not listed.
#include <windows.h>

#include <string>

#include "frontend/commands.h"
#include "system/languages.h"

namespace batkit {

// /getsystemlanguage: the name of the system's default user-interface
// language (GetSystemDefaultUILanguage); nothing when it is not in the table.
namespace {

void nameLanguage(Invocation& inv, LANGID id) {
    inv.result = system::languageName(id);
    if (inv.result.empty())
        inv.fail(Outcome::NotFound, "the language identifier " + std::to_string(id) + " is not in the table");
}

}  // namespace

void cmdGetSystemLanguage(Invocation& inv) { nameLanguage(inv, GetSystemDefaultUILanguage()); }

// /getuserlanguage: the name of the current user's user-interface language
// (GetUserDefaultUILanguage); nothing when it is not in the table.
void cmdGetUserLanguage(Invocation& inv) { nameLanguage(inv, GetUserDefaultUILanguage()); }

}  // namespace batkit
