#include "system/download_win.h"

#include "system/socket_win.h"  // first: winsock2.h before windows.h

#include <windows.h>

#include <memory>

#include "io/file_io_win.h"
#include "settings/proxy_win.h"
#include "system/download.h"
#include "system/http_transport_win.h"
#include "system/tls_client_win.h"
#include "transform/sha256.h"

namespace batkit::system {

namespace {

// The output: a temporary file beside the target, made when the final
// body starts and put in the target's place only after the body is whole.
// For a verified download the body's SHA-256 is taken as the body
// arrives, so nothing is read twice; other downloads take none.
struct FileSink {
    const std::u16string& path;
    std::optional<io::ReplacementFile> file;
    std::optional<transform::Sha256> digest;

    bool create() {
        file.emplace(path);
        if (digest) digest = transform::Sha256();
        return file->ok();
    }
    bool write(const char* data, size_t size) {
        if (digest) digest->update(reinterpret_cast<const uint8_t*>(data), size);
        return file->write(reinterpret_cast<const uint8_t*>(data), size);
    }
};

uint64_t clockMs() { return GetTickCount64(); }

// One connection at a time: the socket and, for https, its TLS session,
// which goes first (its close notification still needs the socket).
struct Connections {
    win32::Socket socket;
    std::unique_ptr<TlsSession> tls;

    void close() {
        tls.reset();
        socket.reset();
    }
    bool open(const UrlParts& url, ByteTransport& transport, RequestVia& via);
};

// Each URL of a download (every redirect too) takes the route the proxy
// settings give its host: direct, or through the proxy, which forwards an
// http request and tunnels https. The TLS session always runs with the
// origin, and its certificate is checked against the origin's name.
bool Connections::open(const UrlParts& url, ByteTransport& transport, RequestVia& via) {
    close();
    via = {};
    const std::string host = connectHost(url);
    const settings::ProxyRoute route = settings::proxyRoute(url.secure, host);
    if (route.kind == settings::ProxyRoute::Kind::Refused) return false;
    const bool proxied = route.kind == settings::ProxyRoute::Kind::Proxy;
    socket = proxied ? connectTcp(route.server.host, route.server.port, kNetworkWaitMs)
                     : connectTcp(host, url.port, kNetworkWaitMs);
    if (!socket) return false;
    const std::string authorization =
        proxied && !route.server.credentials.empty() ? basicAuthorization(route.server.credentials) : std::string();
    if (!url.secure) {
        transport = socketTransport(socket.get());
        via.proxy = proxied;
        via.proxyAuthorization = authorization;
        return true;
    }
    if (proxied && !openTunnel(socketTransport(socket.get()), url, authorization, clockMs)) {
        close();
        return false;
    }
    // A handshake or certificate that fails ends the download before the
    // file is touched.
    tls = std::make_unique<TlsSession>();
    if (!tlsHandshake(*tls, socket.get(), host, kNetworkWaitMs)) {
        close();
        return false;
    }
    transport = tlsTransport(*tls);
    return true;
}

}  // namespace

std::optional<uint64_t> downloadFile(const std::string& url, const std::u16string& path,
                                     const std::optional<Sha256Digest>& expected) {
    FileSink sink{path, std::nullopt, std::nullopt};
    if (expected) sink.digest.emplace();
    Connections connections;
    const Connector connector{
        [&](const UrlParts& u, ByteTransport& t, RequestVia& v) { return connections.open(u, t, v); },
        [&] { connections.close(); }};
    const BodySink body{[&] { return sink.create(); },
                        [&](const char* data, size_t size) { return sink.write(data, size); }};
    bool created = false;
    std::optional<uint64_t> count = download(url, connector, body, clockMs, &created);
    connections.close();
    if (!count) return std::nullopt;
    if (expected) {
        // An empty chunked body never reached the sink: its digest is that of no bytes.
        Sha256Digest got{};
        sink.digest->finish(got.data());
        if (got != *expected) return std::nullopt;  // the temporary file goes with the sink
    }
    // An empty chunked body creates nothing: the output stays as it was.
    if (created && !sink.file->commit()) return std::nullopt;
    return count;
}

}  // namespace batkit::system
