// The byte transport under the HTTP client: a plain record of function
// pointers over one open connection. The download logic talks only to this
// record, so a plain TCP socket and an encrypting layer over one are
// interchangeable beneath it. No Windows header here: the pure download
// logic and its host tests use the record too.
#pragma once

#include <cstddef>

namespace batkit::http {

struct ByteTransport {
    void* context = nullptr;  // the transport's own state, passed to each call

    // Sends all size bytes. A failing send is retried after 50 ms, partial
    // sends go on with the rest; gives up once limitSeconds have passed.
    // True when everything was sent.
    bool (*sendAll)(void* context, const char* data, size_t size, unsigned limitSeconds) = nullptr;

    // Waits up to waitSeconds for readable data (polling in steps of at most
    // 100 ms, returning as soon as data arrives) and takes what one receive
    // delivers, at most capacity bytes. 0 means nothing: the peer closed,
    // an error, or the wait ran out. closed is set to true only when the 0
    // is the peer's orderly end of the stream (a TCP close; over TLS, its
    // close notification).
    size_t (*receive)(void* context, char* into, size_t capacity, unsigned waitSeconds, bool* closed) = nullptr;
};

}  // namespace batkit::http
