#include "network/download_win.h"

#include "network/socket_win.h"  // first: winsock2.h before windows.h

#include <windows.h>

#include <iterator>
#include <memory>

#include "frontend/reason_text.h"
#include "io/file_io_win.h"
#include "settings/proxy_win.h"
#include "network/download.h"
#include "network/http_transport_win.h"
#include "network/tls_client_win.h"
#include "text/utf8.h"
#include "transform/digest/digest_text.h"
#include "transform/digest/sha256.h"
#include "win32/wide_text.h"

namespace batkit::network {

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

// A host name's IDNA form as the system makes it (unassigned code points
// refused); nothing when it has none.
std::optional<std::string> idnaHost(std::u16string_view host) {
    if (host.empty() || host.size() > 1024) return std::nullopt;
    wchar_t ascii[1024];
    const int n = IdnToAscii(0, reinterpret_cast<const wchar_t*>(host.data()), static_cast<int>(host.size()), ascii,
                             static_cast<int>(std::size(ascii)));
    if (n <= 0) return std::nullopt;
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (ascii[i] == L'\0' || ascii[i] > 0x7F) return std::nullopt;
        out += static_cast<char>(ascii[i]);
    }
    return out;
}

// One connection at a time: the socket and, for https, its TLS session,
// which goes first (its close notification still needs the socket).
struct Connections {
    const NetworkLimits& limits;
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
    // /download refuses such a variable with its value and why before the
    // first connection (settings::refusedProxyReason); a refused route is
    // never taken all the same.
    if (route.kind == settings::ProxyRoute::Kind::Refused) {
        failure.note(Outcome::Usage, "the proxy " + route.variable + " cannot be used");
        return false;
    }
    const bool proxied = route.kind == settings::ProxyRoute::Kind::Proxy;
    const std::string proxyName = proxied ? hostPortText(route.server.host, route.server.port) : std::string();
    socket = proxied ? connectTcp(route.server.host, route.server.port, limits.waitMs)
                     : connectTcp(host, url.port, limits.waitMs);
    if (!socket) {
        const DWORD error = GetLastError();
        const std::string peer = proxied ? "the proxy " + proxyName : hostPortText(url.host, url.port);
        failure.noteSystem((error == WSAHOST_NOT_FOUND || error == WSANO_DATA ? "cannot find " : "cannot connect to ") +
                               peer,
                           error);
        return false;
    }
    const std::string authorization =
        proxied && !route.server.credentials.empty() ? basicAuthorization(route.server.credentials) : std::string();
    via.proxyName = proxyName;
    if (!url.secure) {
        transport = socketTransport(socket.get());
        via.proxy = proxied;
        via.proxyAuthorization = authorization;
        return true;
    }
    if (proxied &&
        !openTunnel(socketTransport(socket.get()), url, proxyName, authorization, clockMs, limits, &failure)) {
        close();
        return false;
    }
    // A handshake or certificate that fails ends the download before the
    // file is touched.
    tls = std::make_unique<TlsSession>();
    if (!tlsHandshake(*tls, socket.get(), host, limits.waitMs)) {
        failure.noteSystem("the TLS handshake with " + url.host + " failed", GetLastError());
        close();
        return false;
    }
    transport = tlsTransport(*tls);
    return true;
}

}  // namespace

std::optional<uint64_t> downloadFile(const std::u16string& wideUrl, const std::u16string& path,
                                     const std::optional<Sha256Digest>& expected, const NetworkLimits& limits,
                                     Failure& failure) {
    const std::optional<std::string> url = asciiUrl(wideUrl, idnaHost);
    if (!url) {
        failure.note(Outcome::Usage, inQuotes(hideValuePassword(win32::toAnsi(wideUrl))) + " is no URL this program can fetch" +
                                         (text::utf16ToUtf8(wideUrl) ? ": its host name has no IDNA form"
                                                                     : ": it holds an unpaired surrogate"));
        return std::nullopt;
    }
    FileSink sink{path, failure, std::nullopt, std::nullopt};
    if (expected) sink.digest.emplace();
    Connections connections{limits, {}, {}};
    const Connector connector{
        [&](const UrlParts& u, ByteTransport& t, RequestVia& v) { return connections.open(u, t, v, failure); },
        [&] { connections.close(); }};
    const BodySink body{[&] { return sink.create(); },
                        [&](const char* data, size_t size) { return sink.write(data, size); }};
    bool created = false;
    std::optional<uint64_t> count = download(*url, connector, body, clockMs, limits, &created, &failure);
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

}  // namespace batkit::network
