// The console input commands. Each reads from the standard input the
// run inherits from its script, and closing the console window while they
// wait ends the run with exit code 0 and nothing printed. /input returns its
// line as the result; /maskedinput writes to standard error and standard
// output itself, so that the stars show while the user types. At the end of
// the input /input prints the byte 0x04; /maskedinput prints nothing when
// there is no console to read keys from or the user presses Escape.
#include <windows.h>

#include "desktop/console_line.h"
#include "frontend/commands.h"
#include "win32/wide_text.h"

namespace batkit {

using namespace desktop;

namespace {

// Closing the console window ends the run the way every run ends: exit
// code 0, nothing printed. Ctrl+C and Ctrl+Break keep their default effect.
BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event == CTRL_CLOSE_EVENT) ExitProcess(0);
    return FALSE;
}

StreamRead readFrom(HANDLE in, char* into, size_t capacity) {
    DWORD got = 0;
    if (ReadFile(in, into, static_cast<DWORD>(capacity), &got, nullptr))
        return {got ? StreamRead::Data : StreamRead::End, got};
    return {GetLastError() == ERROR_BROKEN_PIPE ? StreamRead::End : StreamRead::Failed, 0};
}

void writeBytes(HANDLE h, const char* data, DWORD size) {
    DWORD done = 0;
    WriteFile(h, data, size, &done, nullptr);
}

}  // namespace

// /input: reads one line from standard input: the console in line mode
// with echo (mode 7), or else the file or pipe it is. Prints the line
// without its line end; a line holding only Ctrl+Z, or an input that ends
// before any byte, prints the single byte 0x04. An empty line prints
// nothing.
void cmdInput(Invocation& inv) {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    SetConsoleMode(in, ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
    wchar_t buffer[4096];
    DWORD count = 0;
    if (ReadConsoleW(in, buffer, 4096, &count, nullptr)) {
        // Typed text, in the text code page as every result from the system.
        bool lost = false;
        const std::string line = win32::toAnsi(std::wstring_view(buffer, count), &lost);
        inv.result = consoleLine(line.data(), line.size());
        inv.resultLostText(lost);
    } else
        inv.result = readStreamLine([in](char* into, size_t capacity) { return readFrom(in, into, capacity); });
    if (inv.result == "\x04") inv.fail(Outcome::NotFound, "the input has ended (no line was left)");
}

// /maskedinput: reads a secret line key by key from the console: "*" on
// standard error for each printable character (ASCII from 0x20 and every
// character from U+00A0 on), backspace-space-backspace for Backspace,
// other keys ignored. Enter writes the text to standard output (no line
// end); Escape ends the run with nothing on standard output. When standard
// input is not a console no key can ever come, so it ends at once without
// output.
void cmdMaskedInput(Invocation& inv) {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) return inv.fail(Outcome::Usage, "standard input is no console, so no key can come");

    std::u16string text;
    for (;;) {
        // Waits for the next input event rather than polling.
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(in, &record, 1, &got)) return inv.failSystem("cannot read the console", GetLastError());
        if (got == 0 || record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
        const auto c = static_cast<char16_t>(record.Event.KeyEvent.uChar.UnicodeChar);
        if (c == 0) continue;
        MaskedKey key = applyMaskedKey(text, c);
        for (char byte : key.echo) writeBytes(err, &byte, 1);
        if (key.escape) {
            inv.fail(Outcome::Cancelled, "Escape was pressed");
            return;
        }
        if (key.enter) {
            // In the text code page like every result (with a console that
            // is the console's own code page).
            bool lost = false;
            const std::string bytes = win32::toAnsi(text, &lost);
            inv.resultLostText(lost);
            if (!bytes.empty()) {
                DWORD done = 0;
                if (!WriteConsoleA(out, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr))
                    writeBytes(out, bytes.data(), static_cast<DWORD>(bytes.size()));
            }
            return;
        }
    }
}

}  // namespace batkit
