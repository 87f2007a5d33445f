// TCP over Windows Sockets for the HTTP client, shared by the plain
// transport (http_transport_win.h) and the TLS stream (tls_client_win.h):
// connect, send all within a limit, receive with a wait, and an orderly
// close told apart from a broken connection.
//
// One waiting rule: a connected socket never blocks, and every wait is a
// select on that socket, bounded by a time limit in milliseconds, that ends
// as soon as the socket is ready. Nothing sleeps for a fixed time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "win32/socket.h"

namespace batkit::network {

// Time limits are in milliseconds; a deadline is a GetTickCount64 value.
ULONGLONG deadlineAfter(unsigned ms);
// Milliseconds left until deadline; 0 once it passed.
unsigned remainingMs(ULONGLONG deadline);

// Starts the socket layer (version 2.2); the outcome does not matter to the
// caller, the first socket call fails on its own when the layer is missing.
// Nothing stops it again: the process ends soon after its one command.
void startSockets();

// Connects to host:port within limitMs (the system's own connect time-out
// still ends it sooner when that is shorter). The host is an IPv4 or IPv6
// address (without brackets) or a name, which the system's resolver turns
// into addresses of both families (its own wait is not part of the limit);
// they are tried in the resolver's order until one connects, all within
// the one limit. An empty owner on any failure. The connected socket is
// non-blocking; the calls below wait where they must.
win32::Socket connectTcp(const std::string& host, uint16_t port, unsigned limitMs);

// Sends all size bytes: partial sends go on with the rest, a full send
// buffer is waited out. False when the connection fails, or when the
// socket is still not writable once limitMs have passed since the call
// (0: only what goes at once).
bool sendAllWithin(SOCKET s, const char* data, size_t size, unsigned limitMs);

enum class SocketRead {
    Data,      // got bytes arrived
    Closed,    // the peer ended the stream in order
    Broken,    // an error, such as a reset
    TimedOut,  // nothing arrived within the wait (also: capacity 0)
};

// Takes what one receive brings, at most capacity bytes: at once when
// something is there, else as soon as something arrives within waitMs
// (0: only what is there). got is the byte count for Data, else 0.
SocketRead receiveWithin(SOCKET s, char* into, size_t capacity, unsigned waitMs, size_t& got);

}  // namespace batkit::network
