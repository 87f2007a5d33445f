// The file and folder dialogs: the platform's open, save and folder
// dialogs in their Unicode forms, with every text as the command line
// passed it, owned by the foreground window when it
// belongs to this process (dialogOwner). Each prints the full path the user
// chose, in the text code page without look-alikes ("?" for what it lacks); the commands themselves open and write no file. Cancelling, or a
// dialog that cannot be shown, prints nothing. With BATKIT_DIALOG_TIMEOUT
// set a dialog not answered in time is closed as if cancelled; a value that
// cannot be used shows no dialog.
#include <windows.h>

#include <string>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstring>

#include "desktop/dialog_clock_win.h"
#include "desktop/dialog_owner_win.h"
#include "desktop/dialog_text.h"
#include "frontend/arguments.h"
#include "frontend/commands.h"
#include "frontend/result_text_win.h"
#include "win32/co_task_memory.h"
#include "win32/wide_text.h"

namespace batkit {

using namespace desktop;

namespace {

constexpr DWORD kFileDialogSize = 76;  // the record without its Windows 2000 tail
constexpr DWORD kFileDialogFlags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_EXPLORER;
static_assert(kFileDialogFlags == 0x8080C);
constexpr UINT kFolderDialogFlags = BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
static_assert(kFolderDialogFlags == 0x50);

// Both file dialogs: arg1 title, arg2 default file, arg3 filter pattern,
// arg4 the 0-based index of the initial filter.
std::string runFileDialog(Invocation& inv, BOOL(WINAPI* dialog)(LPOPENFILENAMEW)) {
    const std::optional<uint32_t> seconds = dialogWait(inv, {});
    if (!seconds) return {};
    const std::wstring filters = win32::asWide(filterList(inv.wide3));
    const WideInitialFile init = initialFile(inv.wide2);
    const std::wstring directory = win32::asWide(init.directory), title = win32::asWide(inv.wide1);
    wchar_t file[MAX_PATH] = {};
    std::memcpy(file, init.fileName.data(), init.fileName.size() * sizeof(char16_t));  // at most 259 units

    OPENFILENAMEW ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = kFileDialogSize;
    ofn.hwndOwner = dialogOwner();
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(readNumber32(inv, inv.arg4, true) + 1);
    ofn.lpstrFile = file;
    ofn.nMaxFile = MAX_PATH;
    ofn.lpstrInitialDir = directory.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = kFileDialogFlags;
    const DialogClock clock(*seconds, DialogClock::Ending::Close);
    if (!dialog(&ofn)) {
        // No error code: the user cancelled or closed the dialog, or the time ran out.
        if (clock.ranOut(inv)) return {};
        if (const DWORD error = CommDlgExtendedError(); error != 0)
            inv.fail(Outcome::Access, "the dialog could not be shown (dialog error " + std::to_string(error) + ")");
        else
            inv.fail(Outcome::Cancelled, "the dialog was cancelled or closed");
        return {};
    }
    file[MAX_PATH - 1] = L'\0';
    return resultText(inv, file);
}

// Selects the initial folder once the dialog is up, and once more a moment
// later: the tree may still be filling when the first request arrives.
int CALLBACK selectInitialFolder(HWND hwnd, UINT message, LPARAM, LPARAM folder) {
    if (message == BFFM_INITIALIZED) {
        SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, folder);
        Sleep(200);
        PostMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, folder);
    }
    return 0;
}

}  // namespace

// /browseforfile title default filter index: the platform's open dialog,
// starting in the folder of the default file with its name in the name
// field (cleared when it holds a wildcard or any other character a file
// name cannot have). The filter pattern is "Name|pattern|Name|pattern";
// index counts its pairs from 0. Prints the chosen path (the file need not
// exist); nothing when cancelled.
void cmdBrowseForFile(Invocation& inv) { inv.result = runFileDialog(inv, GetOpenFileNameW); }

// /savefiledialog title default filter index: as /browseforfile with the
// save dialog: no overwrite question, no extension added. Prints the chosen
// path; nothing when cancelled.
void cmdSaveFileDialog(Invocation& inv) { inv.result = runFileDialog(inv, GetSaveFileNameW); }

// /browseforfolder title folder: the platform's folder dialog with an edit
// box, starting at the folder given. Prints the chosen folder ending in
// "\"; nothing when cancelled, when the item chosen has no file-system
// path, or when shell32 is not available (the browse call then returns no
// item).
void cmdBrowseForFolder(Invocation& inv) {
    const std::optional<uint32_t> seconds = dialogWait(inv, {});
    if (!seconds) return;
    const std::wstring folder = win32::asWide(initialFolder(inv.wide2)), title = win32::asWide(inv.wide1);
    CoInitialize(nullptr);

    BROWSEINFOW bi{};
    bi.hwndOwner = dialogOwner();
    bi.lpszTitle = title.c_str();
    bi.ulFlags = kFolderDialogFlags;
    bi.lpfn = selectInitialFolder;
    bi.lParam = reinterpret_cast<LPARAM>(folder.c_str());
    const DialogClock clock(*seconds, DialogClock::Ending::Close);
    const win32::CoTaskMemory<ITEMIDLIST> chosen(SHBrowseForFolderW(&bi));
    if (!chosen) {
        if (!clock.ranOut(inv)) inv.fail(Outcome::Cancelled, "the dialog was cancelled or closed");
        return;
    }
    wchar_t path[MAX_PATH] = {};
    if (!SHGetPathFromIDListW(chosen.get(), path)) {
        path[0] = L'\0';
        inv.fail(Outcome::NotFound, "the item chosen has no file-system path");
    }
    // The backslash goes on before the conversion: in a double-byte code
    // page the last byte of a character may be the byte of "\\".
    inv.result = resultText(inv, win32::asWide(withTrailingBackslash(win32::asUtf16(path))));
}

}  // namespace batkit
