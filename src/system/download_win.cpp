#include "io/file_io_win.h"
#include "system/download_win.h"

#include <windows.h>

#include <memory>

#include "system/download.h"
#include "system/http_transport_win.h"
#include "system/tls_client_win.h"

namespace batkit::http {

namespace {

// The output: a temporary file beside the target, made when the final
// body starts and put in the target's place only after the body is whole.
struct FileSink {
    const std::string& path;
    std::optional<io::ReplacementFile> file;
};

bool createFile(void* context) {
    auto* sink = static_cast<FileSink*>(context);
    sink->file.emplace(sink->path);
    return sink->file->ok();
}

bool writeFile(void* context, const char* data, size_t size) {
    auto* sink = static_cast<FileSink*>(context);
    return sink->file->write(reinterpret_cast<const uint8_t*>(data), size);
}

// One connection at a time: the socket and, for https, its TLS session.
struct Connections {
    std::unique_ptr<SocketConnection> socket;
    std::unique_ptr<TlsSession> tls;
};

// The whole TLS handshake, certificate check included, gets this long.
constexpr unsigned kTlsHandshakeSeconds = 10;

void closeConnection(void* context) {
    auto* c = static_cast<Connections*>(context);
    if (c->tls) tlsClose(*c->tls);
    c->tls.reset();
    c->socket.reset();
}

bool openConnection(void* context, const UrlParts& url, ByteTransport& transport) {
    auto* c = static_cast<Connections*>(context);
    closeConnection(c);
    c->socket = std::make_unique<SocketConnection>(connectTcp(url.host, url.port));
    if (c->socket->socket == kNoSocket) return false;
    if (!url.secure) {
        transport = socketTransport(*c->socket);
        return true;
    }
    // A handshake or certificate that fails ends the download before the
    // file is touched.
    c->tls = std::make_unique<TlsSession>();
    if (!tlsHandshake(*c->tls, c->socket->socket, url.host, kTlsHandshakeSeconds * 1000)) {
        closeConnection(c);
        return false;
    }
    transport = tlsTransport(*c->tls);
    return true;
}

uint64_t clockMs() { return GetTickCount64(); }

}  // namespace

std::optional<uint64_t> downloadFile(const std::string& url, const std::string& path) {
    FileSink sink{path, std::nullopt};
    Connections connections;
    const Connector connector{&connections, openConnection, closeConnection};
    const BodySink body{&sink, createFile, writeFile};
    bool created = false;
    std::optional<uint64_t> count = download(url, connector, body, clockMs, &created);
    closeConnection(&connections);
    // An empty chunked body creates nothing: the output stays as it was.
    if (count && created && !sink.file->commit()) return std::nullopt;
    return count;
}

}  // namespace batkit::http
