// HTTP GETs over byte transports, redirects followed, the final body
// stored through a sink: the whole exchange of /download apart from the
// sockets and the file, so that it runs against scripted transports in the
// host tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "frontend/failure.h"
#include "network/http.h"
#include "network/http_transport.h"

namespace batkit::network {

// Where the body goes. create is called once, when the final response's
// body is about to be stored (never for a refused or redirecting response,
// nor for an empty chunked body); false ends the download as a failure.
// write false stops the body there, also a failure. Whether what was
// written is kept is the caller's decision, from fetch's result.
using CreateBody = std::function<bool()>;
using WriteBody = std::function<bool(const char* data, size_t size)>;

struct BodySink {
    CreateBody create;
    WriteBody write;
};

// Opens connections: open connects to url's host and port, or to the
// proxy that serves it (with TLS for https, through the proxy's tunnel),
// fills transport and says in via where the request goes; false when that
// fails. close ends the connection open() made; every open that succeeded
// is closed before the next open.
using OpenConnection = std::function<bool(const UrlParts& url, ByteTransport& transport, RequestVia& via)>;
using CloseConnection = std::function<void()>;

struct Connector {
    OpenConnection open;
    CloseConnection close;
};

// Milliseconds of a steady clock.
using ClockMs = uint64_t (*)();

inline constexpr size_t kReceiveBlock = 2048;  // one receive of the head
// Body bytes stream through one block of this size: each receive and each
// file write moves up to a block, so large files cost few system calls.
inline constexpr size_t kBodyBlock = 1024 * 1024;

// The limits of one download, which the exchange takes from its caller.
struct NetworkLimits {
    // The one network time limit: connecting, the TLS handshake with its
    // certificate check, and sending the request each get this long in
    // all; it is also the longest silence in any part of the response, and
    // the head and each chunk-size line get this long in all, however they
    // trickle in.
    unsigned waitMs = 10000;
    size_t maxHead = 64 * 1024;  // status line and headers together
    int maxRedirects = 10;
};

// A time limit as reasons say it: "10 s", or "1500 ms" when it is no
// whole number of seconds.
std::string waitText(unsigned ms);

// The outcome of one request on one connection.
struct Exchange {
    enum class Kind { Failed, Redirect, Stored };
    Kind kind = Kind::Failed;
    uint64_t count = 0;    // body bytes written (Stored)
    bool created = false;  // the sink was created (Stored)
    std::string location;  // the Location value (Redirect)
    Failure failure;       // what went wrong (Failed)
    int status = 0;        // the status refused (Failed with a status that is not taken)
};

// Sends the request for url and reads the response. A 200 response's body
// is stored in the mode the head chooses: chunked first, else
// Content-Length, else until the peer closes the connection in order.
// Stored only when the whole body arrived; Failed for a failed send, no
// reply, an invalid or too long head, a head or chunk-size line that takes
// longer than the time limit, silence for that long, a body cut short (by
// a close, an error or silence) or malformed, a sink that fails, any
// status but 200 and the redirects, and a redirect without Location.
Exchange fetch(const ByteTransport& transport, const UrlParts& url, const RequestVia& via, const BodySink& sink,
               ClockMs clock, const NetworkLimits& limits);

// Asks the HTTP proxy proxyName ("host:port", for the reasons) on
// transport for a tunnel to url's host and port (CONNECT, with the proxy's
// credentials when given) and reads its answer under the limits of a
// response head, interim (1xx) answers skipped. True for a 2xx answer
// whose head is all that came; false for any other status, a closed or
// silent proxy, an invalid or too long head, or bytes after the head
// (nothing may come through the tunnel before the client speaks).
// failure, when given, says why it failed.
bool openTunnel(const ByteTransport& transport, const UrlParts& url, std::string_view proxyName,
                std::string_view proxyAuthorization, ClockMs clock, const NetworkLimits& limits,
                Failure* failure = nullptr);

// The whole download: follows up to limits.maxRedirects redirects (each Location
// resolved against the URL it came from, its bytes above 0x7F
// percent-encoded, and split under the same rules; never from https to
// http) and stores the final body. The number of body bytes stored when
// the download completed, nothing on any failure. created (when given)
// tells whether the sink was created for that body; failure (when given)
// gets what went wrong first: a connector or sink that notes its own
// reason in it before failing keeps that one. The reasons name URLs
// without the password of their user information.
std::optional<uint64_t> download(std::string_view url, const Connector& connector, const BodySink& sink,
                                 ClockMs clock, const NetworkLimits& limits, bool* created = nullptr,
                                 Failure* failure = nullptr);

using Sha256Digest = std::array<uint8_t, 32>;

// The digest a verified download must have: exactly 64 hexadecimal digits,
// letters in either case, spaces anywhere ignored (some tools print the
// digest in pairs separated by spaces); nullopt for anything else.
std::optional<Sha256Digest> parseSha256Digest(std::string_view hex);

}  // namespace batkit::network
