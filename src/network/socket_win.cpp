#include "network/socket_win.h"

#include <windows.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace batkit::network {

namespace {

// Waits until s is readable (or writable) or waitMs passed; false when it
// did not become ready or select failed.
bool waitFor(SOCKET s, bool writable, unsigned waitMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval timeout{static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000 * 1000)};
    return select(0, writable ? nullptr : &set, writable ? &set : nullptr, nullptr, &timeout) > 0;
}

int clampToInt(size_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

}  // namespace

ULONGLONG deadlineAfter(unsigned ms) { return GetTickCount64() + ms; }

unsigned remainingMs(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0u : static_cast<unsigned>(std::min<ULONGLONG>(deadline - now, UINT_MAX));
}

void startSockets() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
}

namespace {

struct AddressListTraits {
    using Type = addrinfo*;
    static Type invalid() { return nullptr; }
    static void close(Type list) { freeaddrinfo(list); }
};
using AddressList = win32::UniqueHandle<AddressListTraits>;

// One connect to one address, ended within limitMs. A failure leaves its
// reason as the thread's last error (refused, unreachable, timed out).
win32::Socket connectTo(const addrinfo& address, unsigned limitMs) {
    win32::Socket s(socket(address.ai_family, address.ai_socktype, address.ai_protocol));
    if (!s) return {};
    // No call on the socket blocks, the connect included: a receive first
    // takes what is already there (one call per block while data streams
    // in) and waits in select only when nothing is. A socket that would
    // block could not keep the time limits.
    u_long nonBlocking = 1;
    if (ioctlsocket(s.get(), FIONBIO, &nonBlocking) != 0) return {};
    if (connect(s.get(), address.ai_addr, static_cast<int>(address.ai_addrlen)) == 0) return s;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return {};
    // The connect ends as writable (connected) or as an exception (refused,
    // unreachable); select reports neither before limitMs means time-out.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s.get(), &writable);
    FD_SET(s.get(), &failed);
    timeval timeout{static_cast<long>(limitMs / 1000), static_cast<long>(limitMs % 1000 * 1000)};
    const int ready = select(0, nullptr, &writable, &failed, &timeout);
    int error = 0;
    int length = sizeof error;
    if (ready == 0) error = WSAETIMEDOUT;
    else if (ready < 0 || getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        error = WSAGetLastError();
    else if (error == 0 && (FD_ISSET(s.get(), &failed) || !FD_ISSET(s.get(), &writable)))
        error = WSAECONNREFUSED;
    if (error == 0) return s;
    s.reset();
    WSASetLastError(error);
    return {};
}

}  // namespace

win32::Socket connectTcp(const std::string& host, uint16_t port, unsigned limitMs) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    if (const int error = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found); error != 0) {
        WSASetLastError(error);
        return {};
    }
    const AddressList addresses(found);
    const ULONGLONG deadline = deadlineAfter(limitMs);
    int error = WSAHOST_NOT_FOUND;  // no address of either family
    for (const addrinfo* a = addresses.get(); a; a = a->ai_next) {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        const unsigned left = remainingMs(deadline);
        if (left == 0) {
            error = WSAETIMEDOUT;
            break;
        }
        if (win32::Socket s = connectTo(*a, left)) return s;
        error = WSAGetLastError();
    }
    WSASetLastError(error);
    return {};
}

bool sendAllWithin(SOCKET s, const char* data, size_t size, unsigned limitMs) {
    const ULONGLONG deadline = deadlineAfter(limitMs);
    while (size > 0) {
        const int sent = send(s, data, clampToInt(size), 0);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        // Only a full send buffer is worth waiting for; any other failure
        // means the connection is gone.
        if (sent == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return false;
        const unsigned left = remainingMs(deadline);
        if (left == 0 || !waitFor(s, true, left)) return false;
    }
    return true;
}

SocketRead receiveWithin(SOCKET s, char* into, size_t capacity, unsigned waitMs, size_t& got) {
    got = 0;
    if (capacity == 0) return SocketRead::TimedOut;
    const ULONGLONG deadline = deadlineAfter(waitMs);
    for (;;) {
        const int n = recv(s, into, clampToInt(capacity), 0);
        if (n > 0) {
            got = static_cast<size_t>(n);
            return SocketRead::Data;
        }
        if (n == 0) return SocketRead::Closed;
        if (WSAGetLastError() != WSAEWOULDBLOCK) return SocketRead::Broken;
        const unsigned left = remainingMs(deadline);
        if (left == 0 || !waitFor(s, false, left)) return SocketRead::TimedOut;
    }
}

}  // namespace batkit::network
