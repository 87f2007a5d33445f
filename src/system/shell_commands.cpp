// The commands that make a new file for starting a program: a shell
// link through the shell's COM object, and a copy of a program that carries
// the elevation manifest. /makeshortcut prints nothing, whether or not the
// link could be written; /makeadmin prints "1" or "0" and never writes over
// an existing file.
#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shobjidl.h>

#include <string>

#include "frontend/arguments.h"
#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "io/device_names.h"
#include "io/file_io_win.h"
#include "io/refusals.h"
#include "system/manifest.h"
#include "win32/com_ptr.h"
#include "win32/wide_text.h"

namespace batkit {

// /makeshortcut target link arguments description directory: writes the
// shell link file link (arg2) that starts the program target (arg1, also
// its icon, the first one) with the arguments arg3, the description arg4
// and the working directory arg5; empty ones are set empty. Prints nothing,
// whether or not the file could be written.
void cmdMakeShortcut(Invocation& inv) {
    static const CLSID kShellLink = {0x00021401, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    static const IID kIShellLinkW = {0x000214F9, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    static const IID kIPersistFile = {0x0000010B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    CoInitialize(nullptr);
    {
        win32::ComPtr<IShellLinkW> link;
        const HRESULT made = CoCreateInstance(kShellLink, nullptr, CLSCTX_INPROC_SERVER, kIShellLinkW, link.putVoid());
        if (FAILED(made) || !link) inv.failSystem("the system made no shell link", static_cast<uint32_t>(made));
        if (inv.wide2.empty()) inv.fail(Outcome::Usage, "no shortcut file was given");
        if (SUCCEEDED(made) && link && !inv.wide2.empty()) {
            link->SetPath(win32::asWide(inv.wide1).c_str());
            link->SetArguments(win32::asWide(inv.wide3).c_str());
            link->SetDescription(win32::asWide(inv.wide4).c_str());
            link->SetWorkingDirectory(win32::asWide(inv.wide5).c_str());
            link->SetIconLocation(win32::asWide(inv.wide1).c_str(), 0);
            win32::ComPtr<IPersistFile> file;
            HRESULT saved = link->QueryInterface(kIPersistFile, file.putVoid());
            if (SUCCEEDED(saved) && file) saved = file->Save(io::widePath(inv.wide2).c_str(), TRUE);
            // A save's status carries the system's file error (a missing folder: 3).
            if (FAILED(saved))
                inv.failFile("write", inv.arg2,
                             HRESULT_FACILITY(saved) == FACILITY_WIN32 ? HRESULT_CODE(saved) : static_cast<uint32_t>(saved));
        }
    }
    CoUninitialize();
}

// /makeadmin program copy flag: copies the program (arg1) to copy (arg2;
// never over an existing file) and stores the elevation manifest in the copy
// as its RT_MANIFEST 1, language neutral; a non-zero flag (arg3) first
// removes every other resource of the copy. Prints "1" when the manifest
// was stored, "0" otherwise; when the copy succeeded but the update did
// not, the plain copy stays.
void cmdMakeAdmin(Invocation& inv) {
    inv.result = "0";
    // A device or pipe is no program and no place for a copy (CopyFile would
    // open a pipe as its client).
    const int64_t flag = readNumber(inv, inv.arg3, true);
    if (inv.wide1.empty() || inv.wide2.empty()) return inv.fail(Outcome::Usage, "no program or copy was given");
    if (io::isDevicePath(inv.wide1)) return inv.failFile("copy", inv.arg1, io::kRefusedDevice);
    if (io::isDevicePath(inv.wide2)) return inv.failFile("write", inv.arg2, io::kRefusedDevice);
    const std::wstring copy = io::widePath(inv.wide2);
    if (!CopyFileW(io::widePath(inv.wide1).c_str(), copy.c_str(), TRUE)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_EXISTS)
            return inv.fail(Outcome::Access, inQuotes(inv.arg2) + " exists already; it was left alone");
        // The system's reason may be the program's or the copy's: name both.
        return inv.failSystem("cannot copy " + inQuotes(inv.arg1) + " to " + inQuotes(inv.arg2), error);
    }
    HANDLE update = BeginUpdateResourceW(copy.c_str(), flag != 0);
    if (!update) return inv.failSystem("cannot change the resources of " + inQuotes(inv.arg2), GetLastError());
    const std::string_view manifest = system::elevationManifest();
    const BOOL stored = UpdateResourceA(update, MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1), 0,
                                        const_cast<char*>(manifest.data()), static_cast<DWORD>(manifest.size()));
    // A failed update is discarded, so that the copy stays as it was rather
    // than losing its resources to the delete flag.
    const DWORD storeError = stored ? 0 : GetLastError();
    const BOOL committed = EndUpdateResourceA(update, !stored);
    if (!stored || !committed)
        inv.failSystem("cannot store the manifest in " + inQuotes(inv.arg2) + " (a plain copy stays)",
                       stored ? GetLastError() : storeError);
    inv.result = formatDecimal(stored && committed ? 1 : 0);
}

}  // namespace batkit
