// Start-up, dispatch and output: one command per run, one result text
// written without a line end. A run that failed ends with exit code 0 and
// nothing more, unless BATKIT_ERRORS asks for the failure's exit code, or
// for that and one line on standard error saying what failed and why.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/command_table.h"
#include "frontend/failure.h"
#include "frontend/invocation.h"
#include "frontend/numbers.h"
#include "frontend/reason_text.h"
#include "frontend/tokenizer.h"
#include "settings/environment_win.h"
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

// Whatever escapes (an exception out of a thread or a destructor, a failed
// allocation where nothing catches it) ends the run without the runtime's
// report ("terminate called ...", "abnormal program termination") and its
// exit code 3: with 0, or with the exit code of a failure to read or write
// when exit codes were asked for.
[[noreturn]] void endAfterEscape() {
    UINT code = 0;
    try {
        if (batkit::settings::errorMode() != batkit::settings::ErrorMode::Quiet)
            code = static_cast<UINT>(batkit::Outcome::Access);
    } catch (...) {
    }
    ExitProcess(code);
}

void endAfterSignal(int) { endAfterEscape(); }

void installQuietEnd() {
    std::set_terminate(endAfterEscape);
    std::signal(SIGABRT, endAfterSignal);
}

// True when something was written.
bool writeResult(const std::string& result) {
    // Text ends at its first zero byte (a value decoded from a file may hold one).
    const size_t length = std::min(result.size(), result.find('\0'));
    if (length == 0) return false;
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), result.data(), static_cast<DWORD>(length), &written, nullptr);
    return written > 0;
}

// The system's text for its error code, in the text code page without
// look-alikes, on one line: the line breaks some texts hold become spaces,
// and the line end the system puts after it goes.
std::string systemErrorText(uint32_t error) {
    if (const char* own = batkit::ownErrorText(error)) return own;
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out;
    if (n > 0 && text) out = batkit::win32::toAnsi(std::wstring_view(text, n));
    if (text) LocalFree(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.empty())
        if (const char* known = batkit::fallbackErrorText(error)) out = known;
    if (out.empty()) out = "system error 0x" + batkit::formatHex(error);
    return out;
}

// The one line of mode 2: "batkit /md5: cannot open "x.txt": <reason>",
// passed through reasonText, so it is one line holding no password and no
// control byte whatever the names, URLs and replies in it held. To a
// console it goes as UTF-16, so every character shows as the text means
// it; anywhere else as the bytes of the text code page. When the result
// went to the same console, the line starts on a line of its own.
void writeReason(const batkit::Invocation& inv, bool commandGiven, bool resultWritten) {
    std::string text = commandGiven ? "batkit " + inv.command + ": " : std::string("batkit: ");
    text += inv.failure.what;
    if (inv.failure.systemError != 0) text += ": " + systemErrorText(inv.failure.systemError);
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0, written = 0;
    const bool console = GetConsoleMode(err, &mode);
    const bool afterResult = console && resultWritten && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
    const std::string line = (afterResult ? "\r\n" : "") + batkit::reasonText(text) + "\r\n";
    if (console) {
        const std::wstring wide = batkit::win32::toWide(line);
        WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
}

// Ends the run: exit code 0 unless it failed and BATKIT_ERRORS asks for
// more. The setting is read only here, after a failure, so a run that
// succeeds never reads it.
[[noreturn]] void endRun(const batkit::Invocation& inv, bool commandGiven, bool resultWritten) {
    if (!inv.failure) ExitProcess(0);
    UINT code = 0;
    try {
        const batkit::settings::ErrorMode mode = batkit::settings::errorMode();
        if (mode != batkit::settings::ErrorMode::Quiet) code = static_cast<UINT>(inv.failure.outcome);
        if (mode == batkit::settings::ErrorMode::Reason) writeReason(inv, commandGiven, resultWritten);
    } catch (...) {
    }
    ExitProcess(code);
}

// The arguments given against the command's usage: too few is a missing
// argument, too many most often a text or path with spaces left unquoted.
// Nothing is built unless a count is wrong: this runs before every command.
void checkArgumentCount(const batkit::CommandEntry& entry, const std::vector<std::string>& tokens,
                        batkit::Invocation& inv) {
    if (inv.given >= entry.required && inv.given <= entry.accepted) return;
    const std::string usage = "usage: " + batkit::usageLine(entry);
    if (inv.given < entry.required) {
        // The name of the first argument left out.
        std::string_view words = entry.arguments;
        for (size_t k = 0; k < inv.given; ++k) words.remove_prefix(words.find(' ') + 1);
        inv.fail(batkit::Outcome::Usage,
                 "missing argument " + std::string(words.substr(0, words.find(' '))) + " (" + usage + ")");
    } else if (inv.given > entry.accepted) {
        inv.fail(batkit::Outcome::Usage, "too many arguments: " + batkit::inQuotes(tokens[2 + entry.accepted]) +
                                             " is one more than it takes (" + usage +
                                             "; a text or path with spaces needs double quotes)");
    }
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
        unsigned lost = 0;
        for (size_t k = 0; k < wide.size(); ++k) {
            bool lostHere = false;
            tokens.push_back(batkit::win32::toAnsi(wide[k], &lostHere));
            if (lostHere && k >= 2 && k < 7) lost |= 1u << (k - 2);
        }
        ready = batkit::makeInvocation(tokens, wide, inv);
        inv.lostText = lost;
        if (!batkit::win32::textIsAnsi()) inv.codePage = batkit::win32::textCodePage();
        if (!ready) {
            inv.fail(batkit::Outcome::Usage,
                     tokens.size() < 2
                         ? std::string("no command given; batkit /help lists the commands")
                         : batkit::inQuotes(tokens[1]) + " is no command (commands start with /); batkit /help lists them");
        } else if (const batkit::CommandEntry* entry = batkit::findCommand(inv.command)) {
            checkArgumentCount(*entry, tokens, inv);
            if (entry->flags & batkit::kDesktop) initialiseDesktop();
            entry->handler(inv);
        } else {
            inv.fail(batkit::Outcome::Usage, "unknown command; batkit /help lists the commands");
        }
    } catch (const std::bad_alloc&) {
        // A handler that throws has failed: result holds what it had set
        // before, which is empty or the command's failure value, since
        // handlers set whole values only.
        inv.failNoMemory();
    } catch (...) {
        inv.fail(batkit::Outcome::Access, "failed unexpectedly");
    }
    // Writing needs no memory of its own.
    const bool resultWritten = ready && writeResult(inv.result);
    endRun(inv, ready, resultWritten);
}
