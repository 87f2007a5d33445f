// The path and file-name commands. /getextension, /getfilename and
// /getpath split the text by the rules in text/paths.h; the extension
// commands hand it to shlwapi's extension functions and print what those
// leave. None of them looks at the file system. In UTF-8 and the
// double-byte code pages they work on whole characters.
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/commands.h"
#include "text/paths.h"
#include "text/text_encoding_win.h"
#include "win32/wide_text.h"

namespace batkit {

namespace {
// A zero-terminated copy of path with room for appending extra characters;
// the shlwapi functions expect at least MAX_PATH characters.
template <typename Char>
std::vector<Char> pathBuffer(const std::basic_string<Char>& path, size_t extra) {
    std::vector<Char> buf(std::max<size_t>(MAX_PATH, path.size() + extra) + 1, Char(0));
    std::copy(path.begin(), path.end(), buf.begin());
    return buf;
}

// The path after one of the extension functions, called with the path and
// its second argument. The ANSI functions take the text as it is when it is
// in the ANSI code page; in any other text code page the text goes to the
// wide functions and comes back, each character whole.
template <typename AnsiCall, typename WideCall>
std::string withExtensionCall(const std::string& path, const std::string& extension, AnsiCall ansi, WideCall wide) {
    if (win32::textIsAnsi()) {
        std::vector<char> buf = pathBuffer(path, extension.size());
        ansi(buf.data(), extension.c_str());
        return buf.data();
    }
    const std::wstring widePath = win32::toWide(path), wideExtension = win32::toWide(extension);
    std::vector<wchar_t> buf = pathBuffer(widePath, wideExtension.size());
    wide(buf.data(), wideExtension.c_str());
    return win32::toAnsi(std::wstring_view(buf.data()));
}
}  // namespace

// /addextension path extension: the path after PathAddExtension(path,
// extension); the extension is taken as written, dot included. A path that
// already has an extension is printed unchanged.
void cmdAddExtension(Invocation& inv) {
    inv.result = withExtensionCall(
        inv.text(1), inv.text(2), [](char* p, const char* e) { PathAddExtensionA(p, e); },
        [](wchar_t* p, const wchar_t* e) { PathAddExtensionW(p, e); });
}

// /removeextension path: the path after PathRemoveExtension, without its
// extension and dot when it had one, unchanged otherwise.
void cmdRemoveExtension(Invocation& inv) {
    inv.result = withExtensionCall(
        inv.text(1), std::string(), [](char* p, const char*) { PathRemoveExtensionA(p); },
        [](wchar_t* p, const wchar_t*) { PathRemoveExtensionW(p); });
}

// /renameextension path extension: the path after PathRenameExtension(path,
// "." + extension): the old extension replaced, or the new one appended.
// An empty extension leaves the path ending in a lone dot.
void cmdRenameExtension(Invocation& inv) {
    inv.result = withExtensionCall(
        inv.text(1), "." + inv.text(2), [](char* p, const char* e) { PathRenameExtensionA(p, e); },
        [](wchar_t* p, const wchar_t* e) { PathRenameExtensionW(p, e); });
}

// /getextension path: the extension without its dot; nothing when the last
// component has none (or only starts with a dot).
void cmdGetExtension(Invocation& inv) { inv.result = text::extensionPart(inv.text(1), text::textEncoding()); }

// /getfilename path: the last component; nothing when the path ends in a
// separator.
void cmdGetFileName(Invocation& inv) { inv.result = text::fileNamePart(inv.text(1), text::textEncoding()); }

// /getpath path: everything up to and including the last separator (a "|"
// ends the search); nothing when there is no separator.
void cmdGetPath(Invocation& inv) { inv.result = text::pathPart(inv.text(1), text::textEncoding()); }

}  // namespace batkit
