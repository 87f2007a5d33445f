// The path and file-name commands. /getextension, /getfilename and
// /getpath split the text by the rules in text/paths.h; the extension
// commands hand it to shlwapi's extension functions and print what those
// leave. None of them looks at the file system.
#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <vector>

#include "frontend/commands.h"
#include "text/paths.h"

namespace batkit {

namespace {
// A zero-terminated copy of path with room for appending extra bytes; the
// shlwapi functions expect at least MAX_PATH characters.
std::vector<char> pathBuffer(const std::string& path, size_t extra) {
    std::vector<char> buf(std::max<size_t>(MAX_PATH, path.size() + extra) + 1, '\0');
    std::copy(path.begin(), path.end(), buf.begin());
    return buf;
}
}  // namespace

// /addextension path extension: the path after PathAddExtensionA(path,
// extension); the extension is taken as written, dot included. A path that
// already has an extension is printed unchanged.
void cmdAddExtension(Invocation& inv) {
    std::vector<char> buf = pathBuffer(inv.text(1), inv.text(2).size());
    PathAddExtensionA(buf.data(), inv.text(2).c_str());
    inv.result = buf.data();
}

// /removeextension path: the path after PathRemoveExtensionA, without its
// extension and dot when it had one, unchanged otherwise.
void cmdRemoveExtension(Invocation& inv) {
    std::vector<char> buf = pathBuffer(inv.text(1), 0);
    PathRemoveExtensionA(buf.data());
    inv.result = buf.data();
}

// /renameextension path extension: the path after PathRenameExtensionA(path,
// "." + extension): the old extension replaced, or the new one appended.
// An empty extension leaves the path ending in a lone dot.
void cmdRenameExtension(Invocation& inv) {
    const std::string ext = "." + inv.text(2);
    std::vector<char> buf = pathBuffer(inv.text(1), ext.size());
    PathRenameExtensionA(buf.data(), ext.c_str());
    inv.result = buf.data();
}

// /getextension path: the extension without its dot; nothing when the last
// component has none (or only starts with a dot).
void cmdGetExtension(Invocation& inv) { inv.result = text::extensionPart(inv.text(1)); }

// /getfilename path: the last component; nothing when the path ends in a
// separator.
void cmdGetFileName(Invocation& inv) { inv.result = text::fileNamePart(inv.text(1)); }

// /getpath path: everything up to and including the last separator (a "|"
// ends the search); nothing when there is no separator.
void cmdGetPath(Invocation& inv) { inv.result = text::pathPart(inv.text(1)); }

}  // namespace batkit
