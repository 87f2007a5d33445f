// /getspecialfolder: the path of a well-known folder named by its keyword.
#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "frontend/commands.h"
#include "frontend/result_text_win.h"
#include "system/special_folders.h"
#include "win32/wide_text.h"

namespace batkit {

// /getspecialfolder keyword: the folder's path ending in a backslash. The
// keyword is matched in any letter case and without surrounding spaces.
// Nothing for an unknown keyword, a folder that does not exist (it is never
// created) and a virtual folder without a file-system path ("PRINTERS";
// also one the system names with a "::{" shell path). The path is
// converted to the text code page without look-alikes ("?" for what it
// lacks, as in a user name the code page cannot show).
void cmdGetSpecialFolder(Invocation& inv) {
    std::string key = inv.arg1;
    if (!key.empty()) CharUpperA(key.data());
    const std::optional<int> csidl = system::specialFolderId(key);
    if (!csidl) return inv.fail(Outcome::Usage, inQuotes(inv.arg1) + " is no special folder keyword");
    // Filled with spaces first: a failed call leaves only spaces behind,
    // which trim away to nothing.
    std::vector<wchar_t> buf(5000, L' ');
    buf.back() = L'\0';
    SHGetSpecialFolderPathW(nullptr, buf.data(), *csidl, FALSE);
    const std::wstring path = buf.data();
    if (path.find(L"::{") != std::wstring::npos)
        return inv.fail(Outcome::NotFound, inQuotes(inv.arg1) + " is a virtual folder with no path");
    inv.result = resultText(inv, win32::asWide(system::folderPathWithBackslash(win32::asUtf16(path))));
    if (inv.result.empty()) inv.fail(Outcome::NotFound, "the folder " + inQuotes(inv.arg1) + " does not exist here");
}

}  // namespace batkit
