// A TLS client stream over a connected TCP socket, through the system's own
// Schannel security package: TLS 1.2 or 1.3, the host name sent as server
// name indication, and the server's certificate chain verified against the
// host name and the trusted roots before any application data is sent.
// There is no switch that weakens the checks. All socket traffic, its
// waits and time limits go through the socket layer (socket_win.h).
#pragma once

#include "network/socket_win.h"  // first: winsock2.h before windows.h
#include "win32/sspi.h"

// The newer credential record (SCH_CREDENTIALS, the one that can enable
// TLS 1.3) is declared only with this switch; it names UNICODE_STRING.
#define SCHANNEL_USE_BLACKLISTS
#include <subauth.h>
#include <schannel.h>

#include <cstddef>
#include <string>
#include <vector>

#include "network/http_transport.h"

namespace batkit::network {

// One TLS session over a socket it does not own. When it goes, an
// established session sends its close notification (best effort, without
// waiting), so it must go before its socket is closed; its owners free the
// security context and the credentials.
struct TlsSession {
    SOCKET socket = INVALID_SOCKET;  // from connectTcp (non-blocking); not owned
    std::string host;
    win32::Credentials credentials;
    win32::SecurityContext context;
    bool established = false;  // handshake done and certificate verified
    bool ended = false;        // peer closed, close_notify seen or a TLS error: no more data
    bool failed = false;       // a TLS or socket error (as opposed to an orderly end)
    DWORD handshakeError = 0;  // why the handshake failed: a security or certificate status
    bool closeNotified = false;  // the peer ended the stream with close_notify
    SecPkgContext_StreamSizes sizes{};
    std::vector<char> incoming;  // received records not yet decrypted:
    std::size_t incomingStart = 0;   // from this offset
    std::size_t incomingLength = 0;  // this many bytes
    std::vector<char> plain;     // decrypted bytes not yet handed out
    std::size_t plainStart = 0;
    std::size_t plainEnd = 0;
    std::vector<char> outgoing;  // one encrypted record being sent

    TlsSession() = default;
    TlsSession(const TlsSession&) = delete;
    TlsSession& operator=(const TlsSession&) = delete;
    ~TlsSession();
};

// Runs the whole handshake on the connected socket and verifies the server's
// certificate for `host`, all within `timeoutMs`. False on any failure; the
// session is then unusable.
bool tlsHandshake(TlsSession& session, SOCKET socket, const std::string& host, unsigned timeoutMs);

// Encrypts and sends all `length` bytes; the attempt gives up once
// `timeoutMs` have passed. True when all went.
bool tlsSendAll(TlsSession& session, const char* data, std::size_t length, unsigned timeoutMs);

// Receives up to `maximum` decrypted bytes, waiting at most `waitMs` for the
// socket to bring a whole record. Returns the count delivered; 0 when the
// wait ended, the peer closed the stream or a TLS error ended it (`ended`
// and `failed` tell which).
std::size_t tlsReceive(TlsSession& session, char* buffer, std::size_t maximum, unsigned waitMs);

// The HTTP client's byte transport over an established session; a TLS error
// reads as a connection that broke. The session must outlive the record's use.
ByteTransport tlsTransport(TlsSession& session);

}  // namespace batkit::network
