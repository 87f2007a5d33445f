#include "network/http_transport_win.h"

namespace batkit::network {

ByteTransport socketTransport(SOCKET s) {
    ByteTransport t;
    t.sendAll = [s](const char* data, size_t size, unsigned limitMs) { return sendAllWithin(s, data, size, limitMs); };
    t.receive = [s](char* into, size_t capacity, unsigned waitMs, bool& closed) {
        size_t got = 0;
        closed = receiveWithin(s, into, capacity, waitMs, got) == SocketRead::Closed;
        return got;
    };
    return t;
}

}  // namespace batkit::network
