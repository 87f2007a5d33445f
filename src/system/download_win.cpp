#include "system/download_win.h"

#include <windows.h>

#include "system/download.h"
#include "system/http_transport_win.h"
#include "system/tls_client_win.h"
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

// The whole TLS handshake, certificate check included, gets this long.
constexpr unsigned kTlsHandshakeSeconds = 10;

}  // namespace

int32_t downloadFile(const std::string& url, const std::string& path) {
    UrlParts parts = splitUrl(url);
    if (!parts.hasHost) return 0;
    SocketConnection connection(connectTcp(parts.host, parts.port));
    if (connection.socket == kNoSocket) return 0;
    FileSink sink{path, {}};
    BodySink body{&sink, createFile, writeFile};
    if (!parts.secure) return fetch(socketTransport(connection), parts, body, clockMs);

    // https: the same exchange inside TLS. A handshake or certificate that
    // fails ends the download before the file is touched.
    TlsSession tls;
    if (!tlsHandshake(tls, connection.socket, parts.host, kTlsHandshakeSeconds * 1000)) return 0;
    int32_t written = fetch(tlsTransport(tls), parts, body, clockMs);
    tlsClose(tls);
    return written;
}

}  // namespace batkit::http
