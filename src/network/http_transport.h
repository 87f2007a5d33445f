// The byte transport under the HTTP client: two calls over one open
// connection. The download logic talks only to this record, so the plain
// TCP transport (http_transport_win.h) and the TLS stream
// (tls_client_win.h), which both run over the socket layer in
// socket_win.h, are interchangeable beneath it, and the host tests put
// scripted peers in their place. No Windows header here: the pure download
// logic and its host tests use the record too.
#pragma once

#include <cstddef>
#include <functional>

namespace batkit::network {

// Sends all size bytes; partial sends go on with the rest. Gives up when
// the connection takes nothing more once limitMs have passed since the
// call. True when everything was sent.
using SendAll = std::function<bool(const char* data, size_t size, unsigned limitMs)>;

// Waits up to waitMs for readable data, returning as soon as some arrives,
// and takes what one receive delivers, at most capacity bytes. 0 means
// nothing: the peer closed, an error, or the wait ran out. closed is set to
// true only when the 0 is the peer's orderly end of the stream (a TCP
// close; over TLS, its close notification), else to false.
using Receive = std::function<size_t(char* into, size_t capacity, unsigned waitMs, bool& closed)>;

struct ByteTransport {
    SendAll sendAll;
    Receive receive;
};

}  // namespace batkit::network
