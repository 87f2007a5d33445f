// Start-up, dispatch and output: one command per run, one result text
// written without a line end, exit code 0 whatever happened.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/command_table.h"
#include "frontend/invocation.h"
#include "frontend/tokenizer.h"
#include "win32/wide_text.h"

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

// Ends the run the way every run ends: exit code 0, nothing printed.
[[noreturn]] void endQuietly() { ExitProcess(0); }

void endQuietlyOnSignal(int) { endQuietly(); }

// Whatever escapes (an exception out of a thread or a destructor, a failed
// allocation where nothing catches it) ends the run quietly instead of
// through the runtime's report ("terminate called ...", "abnormal program
// termination") and exit code 3.
void installQuietEnd() {
    std::set_terminate(endQuietly);
    std::signal(SIGABRT, endQuietlyOnSignal);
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
    installQuietEnd();
    batkit::Invocation inv;
    bool ready = false;
    try {
        // The command line as passed (UTF-16), split once; each token's
        // single-byte form is converted without look-alikes, so a
        // character the code page lacks becomes "?" and never a quote, a
        // space or another character that would change the arguments.
        const wchar_t* line = GetCommandLineW();
        const std::vector<std::u16string> wide =
            batkit::tokenize(std::u16string_view(reinterpret_cast<const char16_t*>(line ? line : L"")));
        std::vector<std::string> tokens;
        tokens.reserve(wide.size());
        for (const std::u16string& token : wide)
            tokens.push_back(batkit::win32::toAnsi(token));
        ready = batkit::makeInvocation(tokens, wide, inv);
        if (ready) {
            if (const batkit::CommandEntry* entry = batkit::findCommand(inv.command)) {
                if (entry->flags & batkit::kDesktop) initialiseDesktop();
                entry->handler(inv);
            }
        }
    } catch (...) {
        // A handler that throws (a failed allocation above all) has failed:
        // result holds what it had set before, which is empty or the
        // command's failure value, since handlers set whole values only.
    }
    // Writing needs no memory of its own.
    if (ready) writeResult(inv.result);
    endQuietly();
}
