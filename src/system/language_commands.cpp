// The two language commands: an English name for the user-interface
// language from the language table; nothing for an identifier not listed.
#include <windows.h>

#include "frontend/commands.h"
#include "system/languages.h"

namespace batkit {

// /getsystemlanguage: the name of the system's default user-interface
// language (GetSystemDefaultUILanguage); nothing when it is not in the table.
void cmdGetSystemLanguage(Invocation& inv) { inv.result = system::languageName(GetSystemDefaultUILanguage()); }

// /getuserlanguage: the name of the current user's user-interface language
// (GetUserDefaultUILanguage); nothing when it is not in the table.
void cmdGetUserLanguage(Invocation& inv) { inv.result = system::languageName(GetUserDefaultUILanguage()); }

}  // namespace batkit
