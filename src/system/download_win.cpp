#include "system/download_win.h"

#include <windows.h>

#include "system/download.h"
#include "system/http_transport_win.h"
#include "win32/handle.h"

namespace batkit::http {

namespace {

// The output file, created (replacing any old one) only when the body starts.
struct FileSink {
    const std::string& path;
    win32::FileHandle file;
};

bool createFile(void* context) {
    auto* sink = static_cast<FileSink*>(context);
    sink->file.reset(CreateFileA(sink->path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return static_cast<bool>(sink->file);
}

bool writeFile(void* context, const char* data, size_t size) {
    auto* sink = static_cast<FileSink*>(context);
    DWORD put = 0;
    return WriteFile(sink->file.get(), data, static_cast<DWORD>(size), &put, nullptr) && put == size;
}

uint64_t clockMs() { return GetTickCount64(); }

}  // namespace

int32_t downloadFile(const std::string& url, const std::string& path) {
    UrlParts parts = splitUrl(url);
    if (!parts.hasHost) return 0;
    // An https URL is never fetched as plain HTTP: that would silently drop
    // the protection the user asked for. Without an encrypting transport it
    // fails before any connection is made.
    if (parts.secure) return 0;
    SocketConnection connection(connectTcp(parts.host, parts.port));
    if (connection.socket == kNoSocket) return 0;
    ByteTransport transport = socketTransport(connection);
    FileSink sink{path, {}};
    BodySink body{&sink, createFile, writeFile};
    return fetch(transport, parts, body, clockMs);
}

}  // namespace batkit::http
