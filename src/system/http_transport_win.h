// TCP over Windows Sockets 1.1 for the HTTP client: connect, send with a
// deadline, receive with a polling wait, close. socketTransport() wraps an
// open socket in the ByteTransport record; an encrypting transport can use
// the same free functions for its own traffic over the socket.
#pragma once

#include <cstdint>
#include <string>

#include "system/http_transport.h"

namespace batkit::http {

// A socket value as Windows Sockets hands it out (SOCKET), kept as an
// integer so that this header needs no socket header.
using SocketValue = uintptr_t;
inline constexpr SocketValue kNoSocket = ~static_cast<SocketValue>(0);  // INVALID_SOCKET

// Starts the socket layer (version 1.1); the outcome does not matter to the
// caller, the first socket call fails on its own when the layer is missing.
void startSockets();

// A blocking connect to host:port with the system's own time-out. The host
// is used as it is when it is a dotted-decimal IPv4 address, else resolved
// by name (first IPv4 address). kNoSocket on any failure. The connected
// socket is non-blocking; the calls below wait where they must.
SocketValue connectTcp(const std::string& host, uint16_t port);

bool sendAllWithin(SocketValue s, const char* data, size_t size, unsigned limitSeconds);
// Takes what one receive brings, waiting up to waitSeconds; 0 for nothing,
// with closed (when given) set to true only when the peer closed in order.
size_t receiveWithin(SocketValue s, char* into, size_t capacity, unsigned waitSeconds, bool* closed = nullptr);
void closeSocket(SocketValue s);

// Owns one connected socket and closes it when it goes.
struct SocketConnection {
    SocketValue socket = kNoSocket;
    SocketConnection() = default;
    explicit SocketConnection(SocketValue s) : socket(s) {}
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;
    ~SocketConnection() {
        if (socket != kNoSocket) closeSocket(socket);
    }
};

// The plain transport over c's socket; c must outlive the record's use.
ByteTransport socketTransport(SocketConnection& c);

}  // namespace batkit::http
