#include "system/http_transport_win.h"

#include <windows.h>
#include <winsock.h>

#include <climits>
#include <cstring>

namespace batkit::http {

namespace {

SOCKET asSocket(SocketValue s) { return static_cast<SOCKET>(s); }

bool timeIsUp(ULONGLONG start, unsigned seconds) {
    return GetTickCount64() - start > static_cast<ULONGLONG>(seconds) * 1000;
}

bool sendAllThunk(void* context, const char* data, size_t size, unsigned limitSeconds) {
    return sendAllWithin(static_cast<SocketConnection*>(context)->socket, data, size, limitSeconds);
}

size_t receiveThunk(void* context, char* into, size_t capacity, unsigned waitSeconds, bool* closed) {
    return receiveWithin(static_cast<SocketConnection*>(context)->socket, into, capacity, waitSeconds, closed);
}

}  // namespace

void startSockets() {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
}

SocketValue connectTcp(const std::string& host, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    unsigned long numeric = inet_addr(host.c_str());
    if (numeric != INADDR_NONE) {
        address.sin_addr.s_addr = numeric;
    } else {
        hostent* entry = gethostbyname(host.c_str());
        if (!entry || entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list ||
            !entry->h_addr_list[0])
            return kNoSocket;
        std::memcpy(&address.sin_addr, entry->h_addr_list[0], 4);
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return kNoSocket;
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
        closesocket(s);
        return kNoSocket;
    }
    // From here on calls never block: a receive first takes what is already
    // there (one call per block while data streams in) and waits in select
    // only when nothing is.
    u_long nonBlocking = 1;
    ioctlsocket(s, FIONBIO, &nonBlocking);
    return static_cast<SocketValue>(s);
}

bool sendAllWithin(SocketValue s, const char* data, size_t size, unsigned limitSeconds) {
    ULONGLONG start = GetTickCount64();
    size_t sent = 0;
    while (sent < size) {
        if (timeIsUp(start, limitSeconds)) return false;
        size_t rest = size - sent;
        int piece = rest > INT_MAX ? INT_MAX : static_cast<int>(rest);
        int n = send(asSocket(s), data + sent, piece, 0);
        if (n == SOCKET_ERROR || n < 0) {
            Sleep(50);
            continue;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

size_t receiveWithin(SocketValue s, char* into, size_t capacity, unsigned waitSeconds, bool* closed) {
    if (closed) *closed = false;
    if (capacity == 0) return 0;
    int piece = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    ULONGLONG start = GetTickCount64();
    ULONGLONG limit = static_cast<ULONGLONG>(waitSeconds) * 1000;
    for (;;) {
        int n = recv(asSocket(s), into, piece, 0);
        if (n > 0) return static_cast<size_t>(n);
        if (n == 0) {
            if (closed) *closed = true;
            return 0;
        }
        if (WSAGetLastError() != WSAEWOULDBLOCK) return 0;  // an error, such as a reset
        ULONGLONG spent = GetTickCount64() - start;
        if (spent > limit) return 0;
        ULONGLONG step = limit - spent < 100 ? limit - spent + 1 : 100;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(asSocket(s), &readable);
        timeval timeout{0, static_cast<long>(step * 1000)};
        if (select(0, &readable, nullptr, nullptr, &timeout) == SOCKET_ERROR) return 0;
    }
}

void closeSocket(SocketValue s) { closesocket(asSocket(s)); }

ByteTransport socketTransport(SocketConnection& c) {
    ByteTransport t;
    t.context = &c;
    t.sendAll = sendAllThunk;
    t.receive = receiveThunk;
    return t;
}

}  // namespace batkit::http
