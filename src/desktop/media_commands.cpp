// The clipboard, screenshot, speech and sound commands. Only
// /getclipboardtext prints a result; the others print nothing, and the
// speech and sound commands return only when the sound has ended. A
// clipboard that another program holds open is neither read nor changed,
// a screenshot whose file cannot be written leaves an existing file as it
// was, and without a speech engine or a sound device nothing is heard.
#include <windows.h>

#include <cstring>

#include "desktop/media_win.h"
#include "desktop/speech_text.h"
#include "frontend/arguments.h"
#include "frontend/commands.h"
#include "frontend/result_text_win.h"
#include "frontend/numbers.h"
#include "win32/clipboard.h"
#include "win32/global_memory.h"
#include "win32/wide_text.h"

namespace batkit {

// /getclipboardtext: prints the clipboard's text (CF_UNICODETEXT, which
// the platform makes from any other text format) up to its first zero,
// converted to the text code page without look-alikes ("?" for what it
// lacks). Prints nothing when the clipboard holds no text or another
// program has it open.
void cmdGetClipboardText(Invocation& inv) {
    const win32::ClipboardScope clipboard;
    if (!clipboard) return inv.failSystem("cannot open the clipboard (another program has it open)", GetLastError());
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (!data) return inv.fail(Outcome::NotFound, "the clipboard holds no text");
    // The text is copied while the clipboard is still open: once it closes,
    // another program may empty it and free the block.
    const win32::GlobalLockGuard lock(data);
    if (lock) {
        const wchar_t* text = static_cast<const wchar_t*>(lock.data());
        inv.result = resultText(inv, std::wstring_view(text, wcsnlen(text, GlobalSize(data) / sizeof(wchar_t))));
    }
}

// /setclipboardtext text: puts the text (arg1, as passed in UTF-16) on the
// clipboard as CF_UNICODETEXT alone, from which the platform gives every
// other text format (an empty arg1 leaves an empty text). Prints nothing;
// when the clipboard cannot be opened or the memory not allocated the
// clipboard stays as it was.
void cmdSetClipboardText(Invocation& inv) {
    const win32::ClipboardScope clipboard;
    if (!clipboard) return inv.failSystem("cannot open the clipboard (another program has it open)", GetLastError());
    const size_t bytes = (inv.wide1.size() + 1) * sizeof(char16_t);
    win32::GlobalMemory block(GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes));
    if (!block) return inv.failNoMemory();
    EmptyClipboard();
    {
        const win32::GlobalLockGuard lock(block.get());
        if (lock) std::memcpy(lock.data(), inv.wide1.c_str(), bytes);
    }
    // The clipboard owns the block once it is set; otherwise it is freed here.
    if (SetClipboardData(CF_UNICODETEXT, block.get())) block.release();
    else inv.failSystem("cannot set the clipboard's text", GetLastError());
}

// /screenshot file: writes the primary screen to the file (arg1) as a
// 24-bit BMP (whatever its extension). Prints nothing. An empty arg1, a
// read-only file or a file that cannot be created writes nothing; the
// bitmap goes through a temporary file beside the target, so a failed write
// (a full disk) leaves an existing file as it was.
void cmdScreenshot(Invocation& inv) { desktop::saveScreenshot(inv.wide1, inv.failure); }

// /speak text [rate]: speaks the text (arg1) with the first installed voice
// token's voice at the rate arg2 (an integer, normally -10 to 10; empty
// gives 0) and volume 100, and returns when the speech has ended. Prints
// nothing; without the speech object nothing is spoken.
void cmdSpeak(Invocation& inv) {
    const std::string voice = desktop::firstVoiceName(desktop::voiceList(desktop::readVoiceNames()));
    // The voice's markup (its name as the registry gave it, in the ANSI
    // code page), then the text as passed.
    const std::wstring request =
        win32::toWide(desktop::speechRequest(voice, 0, ""), CP_ACP) + win32::asWide(inv.wide1);
    desktop::speakRequest(request, readNumber32(inv, inv.arg2, true), inv.failure);
}

// /play file: plays the wave file (arg1; RIFF with "fmt " first) once and
// returns at its end. Prints nothing; a missing sound device, a file that
// cannot be read, is not such a wave file or has a format the device
// refuses ends at once.
void cmdPlay(Invocation& inv) {
    if (inv.wide1.empty()) return inv.fail(Outcome::Usage, "no file was given");
    desktop::playWaveFile(inv.wide1, inv.failure);
}

}  // namespace batkit
