#include "desktop/dialog_text.h"

namespace batkit::desktop {

namespace {
constexpr size_t kMaxName = 259;  // MAX_PATH less the terminating zero
}

int messageBoxCheckType(int64_t requested) {
    switch (requested) {
    case 0: case 1: case 4: case 16: case 32: case 48: case 64:
        return static_cast<int>(requested);
    default:
        return 0;
    }
}

std::string filterList(const std::string& pattern) {
    std::string list = pattern.substr(0, pattern.find('\0'));
    for (char& c : list)
        if (c == '|') c = '\0';
    list.append(3, '\0');
    return list;
}

InitialFile initialFile(const std::string& defaultFile) {
    InitialFile init;
    size_t slash = defaultFile.rfind('\\');
    if (slash != std::string::npos && slash > 0) {
        init.directory = defaultFile.substr(0, slash);
        init.fileName = defaultFile.substr(slash + 1);
    } else {
        init.fileName = defaultFile;
    }
    if (init.fileName.size() > kMaxName) init.fileName.resize(kMaxName);
    if (!isUsableFileName(init.fileName)) init.fileName.clear();
    return init;
}

bool isUsableFileName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name) {
        if (c < 0x20) return false;
        switch (c) {
        case '"': case '\\': case '/': case ':': case '*': case '?': case '<': case '>': case '|':
            return false;
        default:
            break;
        }
    }
    return true;
}

std::string initialFolder(const std::string& folder) {
    std::string path = folder.substr(0, kMaxName);
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

std::string withTrailingBackslash(const std::string& path) {
    if (path.empty() || path.back() == '\\') return path;
    return path + '\\';
}

}  // namespace batkit::desktop
