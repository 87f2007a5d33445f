#include "system/download_win.h"

#include "system/socket_win.h"  // first: winsock2.h before windows.h

#include <windows.h>

#include <memory>

#include "io/file_io_win.h"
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

// One connection at a time: the socket and, for https, its TLS session,
// which goes first (its close notification still needs the socket).
struct Connections {
    win32::Socket socket;
    std::unique_ptr<TlsSession> tls;

    void close() {
        tls.reset();
        socket.reset();
    }
    bool open(const UrlParts& url, ByteTransport& transport);
};

bool Connections::open(const UrlParts& url, ByteTransport& transport) {
    close();
    socket = connectTcp(url.host, url.port, kNetworkWaitMs);
    if (!socket) return false;
    if (!url.secure) {
        transport = socketTransport(socket.get());
        return true;
    }
    // A handshake or certificate that fails ends the download before the
    // file is touched.
    tls = std::make_unique<TlsSession>();
    if (!tlsHandshake(*tls, socket.get(), url.host, kNetworkWaitMs)) {
        close();
        return false;
    }
    transport = tlsTransport(*tls);
    return true;
}

uint64_t clockMs() { return GetTickCount64(); }

}  // namespace

std::optional<uint64_t> downloadFile(const std::string& url, const std::u16string& path,
                                     const std::optional<Sha256Digest>& expected) {
    FileSink sink{path, std::nullopt, std::nullopt};
    if (expected) sink.digest.emplace();
    Connections connections;
    const Connector connector{[&](const UrlParts& u, ByteTransport& t) { return connections.open(u, t); },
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
