// Start-up, dispatch and output: one command per run, one result text
// written without a line end, exit code 0 whatever happened.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <string>

#include "frontend/command_table.h"
#include "frontend/invocation.h"
#include "frontend/tokenizer.h"

namespace {

void initialiseDesktop() {
    // Common controls for the dialogs (drawn with visual styles through the
    // manifest) and COM for the shell and speech objects; neither outcome is
    // examined.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES | ICC_HOTKEY_CLASS | ICC_DATE_CLASSES |
                                             ICC_USEREX_CLASSES | ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&icc);
    CoInitialize(nullptr);
}

void writeResult(const std::string& result) {
    // Text ends at its first zero byte (a value decoded from a file may hold one).
    const size_t length = std::min(result.size(), result.find('\0'));
    if (length == 0) return;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), result.data(), static_cast<DWORD>(length), &written, nullptr);
}

}  // namespace

int main() {
    batkit::Invocation inv;
    if (batkit::makeInvocation(batkit::tokenize(GetCommandLineA()), inv)) {
        if (const batkit::CommandEntry* entry = batkit::findCommand(inv.command)) {
            if (entry->flags & batkit::kDesktop) initialiseDesktop();
            entry->handler(inv);
        }
        writeResult(inv.result);
    }
    ExitProcess(0);
}
