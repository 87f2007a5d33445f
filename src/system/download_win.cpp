#include "system/download_win.h"

#include "system/socket_win.h"  // first: winsock2.h before windows.h

#include <windows.h>

#include <memory>

#include "io/file_io_win.h"
#include "settings/proxy_win.h"
#include "system/download.h"
#include "system/http_transport_win.h"
#include "system/tls_client_win.h"
#include "transform/digest_text.h"
#include "transform/sha256.h"
#include "win32/wide_text.h"

namespace batkit::system {

namespace {

// The output: a temporary file beside the target, made when the final
// body starts and put in the target's place only after the body is whole.
// For a verified download the body's SHA-256 is taken as the body
// arrives, so nothing is read twice; other downloads take none.
struct FileSink {
    const std::u16string& path;
    Failure& failure;
    std::optional<io::ReplacementFile> file;
    std::optional<transform::Sha256> digest;

    bool failed(const char* verb) {
        failure.noteFile(verb, win32::toAnsi(path), GetLastError());
        return false;
    }
    bool create() {
        file.emplace(path);
        if (digest) digest = transform::Sha256();
        return file->ok() || failed("write");
    }
    bool write(const char* data, size_t size) {
        if (digest) digest->update(reinterpret_cast<const uint8_t*>(data), size);
        return file->write(reinterpret_cast<const uint8_t*>(data), size) || failed("write");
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
    bool open(const UrlParts& url, ByteTransport& transport, RequestVia& via, Failure& failure);
};

// Each URL of a download (every redirect too) takes the route the proxy
// settings give its host: direct, or through the proxy, which forwards an
// http request and tunnels https. The TLS session always runs with the
// origin, and its certificate is checked against the origin's name.
bool Connections::open(const UrlParts& url, ByteTransport& transport, RequestVia& via, Failure& failure) {
    close();
    via = {};
    const std::string host = connectHost(url);
    const settings::ProxyRoute route = settings::proxyRoute(url.secure, host);
    if (route.kind == settings::ProxyRoute::Kind::Refused) {
        failure.note(Outcome::Usage, std::string("the proxy set for ") + (url.secure ? "https" : "http") +
                                         " cannot be used (a scheme other than http://, or a malformed value)");
        return false;
    }
    const bool proxied = route.kind == settings::ProxyRoute::Kind::Proxy;
    socket = proxied ? connectTcp(route.server.host, route.server.port, kNetworkWaitMs)
                     : connectTcp(host, url.port, kNetworkWaitMs);
    if (!socket) {
        const DWORD error = GetLastError();
        const std::string peer = proxied ? "the proxy " + route.server.host + ":" + std::to_string(route.server.port)
                                         : host + ":" + std::to_string(url.port);
        failure.noteSystem((error == WSAHOST_NOT_FOUND || error == WSANO_DATA ? "cannot find " : "cannot connect to ") +
                               peer,
                           error);
        return false;
    }
    const std::string authorization =
        proxied && !route.server.credentials.empty() ? basicAuthorization(route.server.credentials) : std::string();
    if (!url.secure) {
        transport = socketTransport(socket.get());
        via.proxy = proxied;
        via.proxyAuthorization = authorization;
        return true;
    }
    if (proxied && !openTunnel(socketTransport(socket.get()), url, authorization, clockMs, &failure)) {
        close();
        return false;
    }
    // A handshake or certificate that fails ends the download before the
    // file is touched.
    tls = std::make_unique<TlsSession>();
    if (!tlsHandshake(*tls, socket.get(), host, kNetworkWaitMs)) {
        failure.noteSystem("the TLS handshake with " + host + " failed", GetLastError());
        close();
        return false;
    }
    transport = tlsTransport(*tls);
    return true;
}

}  // namespace

std::optional<uint64_t> downloadFile(const std::string& url, const std::u16string& path,
                                     const std::optional<Sha256Digest>& expected, Failure& failure) {
    FileSink sink{path, failure, std::nullopt, std::nullopt};
    if (expected) sink.digest.emplace();
    Connections connections;
    const Connector connector{
        [&](const UrlParts& u, ByteTransport& t, RequestVia& v) { return connections.open(u, t, v, failure); },
        [&] { connections.close(); }};
    const BodySink body{[&] { return sink.create(); },
                        [&](const char* data, size_t size) { return sink.write(data, size); }};
    bool created = false;
    std::optional<uint64_t> count = download(url, connector, body, clockMs, &created, &failure);
    connections.close();
    if (!count) return std::nullopt;
    if (expected) {
        // An empty chunked body never reached the sink: its digest is that of no bytes.
        Sha256Digest got{};
        sink.digest->finish(got.data());
        if (got != *expected) {  // the temporary file goes with the sink
            failure.note(Outcome::BadData, "the SHA-256 of the body is " + transform::hexLower(got.data(), got.size()) +
                                               ", not the one given; " + inQuotes(win32::toAnsi(path)) +
                                               " was left as it was");
            return std::nullopt;
        }
    }
    // An empty chunked body creates nothing: the output stays as it was.
    if (created && !sink.file->commit()) {
        sink.failed("replace");
        return std::nullopt;
    }
    return count;
}

}  // namespace batkit::system
