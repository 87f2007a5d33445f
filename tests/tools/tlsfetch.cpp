// Fetches one resource over the TLS client stream, to test that layer on its
// own: tlsfetch HOST PORT PATH OUTFILE. Sends a minimal HTTP/1.0 GET, stores
// every decrypted byte of the response in OUTFILE and prints one line:
// "connect-failed", "handshake-failed", "ok N" (the stream ended in order
// after N bytes) or "broken N" (a TLS or socket error after N bytes), then
// the elapsed milliseconds. Exit code 0 for "ok", 1 otherwise.
#include "network/socket_win.h"  // first: winsock2.h before windows.h

#include <cstdio>
#include <cstdlib>
#include <string>

#include "network/download.h"
#include "network/tls_client_win.h"

using namespace batkit;

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    std::string host = argv[1];
    unsigned short port = static_cast<unsigned short>(std::atoi(argv[2]));
    network::startSockets();
    ULONGLONG start = GetTickCount64();

    const win32::Socket s = network::connectTcp(host, port, network::NetworkLimits{}.waitMs);
    if (!s) {
        std::printf("connect-failed\n");
        return 1;
    }
    // The session goes before the socket: its close notification needs it.
    network::TlsSession tls;
    if (!network::tlsHandshake(tls, s.get(), host, network::NetworkLimits{}.waitMs)) {
        std::printf("handshake-failed %llu\n", GetTickCount64() - start);
        return 1;
    }
    std::string request = std::string("GET /") + argv[3] + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
    std::string response;
    if (network::tlsSendAll(tls, request.data(), request.size(), network::NetworkLimits{}.waitMs)) {
        char block[2048];
        for (;;) {
            std::size_t n = network::tlsReceive(tls, block, sizeof block, network::NetworkLimits{}.waitMs);
            if (n == 0) break;
            response.append(block, n);
        }
    }
    FILE* out = std::fopen(argv[4], "wb");
    if (out != nullptr) {
        std::fwrite(response.data(), 1, response.size(), out);
        std::fclose(out);
    }
    bool ok = tls.ended && !tls.failed;
    std::printf("%s %zu %llu\n", ok ? "ok" : "broken", response.size(), GetTickCount64() - start);
    return ok ? 0 : 1;
}
