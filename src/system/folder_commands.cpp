// /getspecialfolder: the path of a well-known folder named by its keyword.
#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "frontend/commands.h"
#include "system/special_folders.h"

namespace batkit {

// /getspecialfolder keyword: the folder's path ending in a backslash. The
// keyword is matched in any letter case and without surrounding spaces.
// Nothing for an unknown keyword, a folder that does not exist (it is never
// created) and a virtual folder without a file-system path ("PRINTERS").
void cmdGetSpecialFolder(Invocation& inv) {
    std::string key = inv.arg1;
    if (!key.empty()) CharUpperA(key.data());
    const std::optional<int> csidl = system::specialFolderId(key);
    if (!csidl) return;
    // Filled with spaces first: a failed call leaves only spaces behind,
    // which trim away to nothing.
    std::vector<char> buf(5000, ' ');
    buf.back() = '\0';
    SHGetSpecialFolderPathA(nullptr, buf.data(), *csidl, FALSE);
    inv.result = system::folderPathWithBackslash(buf.data());
}

}  // namespace batkit
