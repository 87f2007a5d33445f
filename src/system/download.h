// One HTTP GET over a byte transport, its body stored through a sink: the
// whole exchange of /download apart from the socket and the file, so that
// it runs against scripted transports in the host tests.
#pragma once

#include <cstddef>
#include <cstdint>

#include "system/http.h"
#include "system/http_transport.h"

namespace batkit::http {

// Where the body goes. create is called once, when the first body bytes are
// about to be stored (so a refused response never touches the file); false
// ends the download with the count 0. write false stops the body there.
struct BodySink {
    void* context = nullptr;
    bool (*create)(void* context) = nullptr;
    bool (*write)(void* context, const char* data, size_t size) = nullptr;
};

// Milliseconds of a steady clock.
using ClockMs = uint64_t (*)();

inline constexpr size_t kReceiveBlock = 2048;          // one receive of the head
// Body bytes stream through one block of this size: each receive and each
// file write moves up to a block, so large files cost few system calls.
inline constexpr size_t kBodyBlock = 1024 * 1024;
inline constexpr size_t kMaxHead = 64 * 1024;          // status line and headers together
inline constexpr int32_t kUntilCloseCap = 1000000000;  // body without length or chunking
inline constexpr unsigned kSendLimitSeconds = 10;
inline constexpr unsigned kReceiveWaitSeconds = 10;
inline constexpr unsigned kUntilCloseWaitSeconds = 1;

// Sends the request for url, reads the response head and stores the body in
// the mode the head chooses: Content-Length first, else chunked, else until
// the peer closes or stays silent for a second. Returns the number of body
// bytes stored; 0 for every failure (send, no reply, refused status, head
// longer than kMaxHead, never ended, or still unfinished ten seconds after
// its first bytes; file not created).
int32_t fetch(const ByteTransport& transport, const UrlParts& url, const BodySink& sink, ClockMs clock);

}  // namespace batkit::http
