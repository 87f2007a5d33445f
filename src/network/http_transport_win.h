// The plain HTTP transport: the byte transport over a connected socket of
// the socket layer (socket_win.h), which does all the sending, waiting and
// receiving.
#pragma once

#include "network/http_transport.h"
#include "network/socket_win.h"

namespace batkit::network {

// The transport over s, which stays open (and owned by the caller) for as
// long as the record is used.
ByteTransport socketTransport(SOCKET s);

}  // namespace batkit::network
