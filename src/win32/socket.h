// Owner of a Windows Sockets socket: INVALID_SOCKET is its invalid value,
// closesocket releases it.
#pragma once

#include <winsock2.h>

#include "win32/handle.h"

namespace batkit::win32 {

struct SocketTraits {
    using Type = SOCKET;
    static Type invalid() { return INVALID_SOCKET; }
    static void close(Type s) { closesocket(s); }
};

using Socket = UniqueHandle<SocketTraits>;

}  // namespace batkit::win32
