// Fetches one resource over the TLS client stream, to test that layer on its
// own: tlsfetch HOST PORT PATH OUTFILE. Sends a minimal HTTP/1.0 GET, stores
// every decrypted byte of the response in OUTFILE and prints one line:
// "handshake-failed", "ok N" (the stream ended in order after N bytes) or
// "broken N" (a TLS or socket error after N bytes), then the elapsed
// milliseconds. Exit code 0 for "ok", 1 otherwise.
#include <winsock2.h>

#include "system/tls_client_win.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    std::string host = argv[1];
    unsigned short port = static_cast<unsigned short>(std::atoi(argv[2]));
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    ULONGLONG start = GetTickCount64();

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = inet_addr(host.c_str());
    if (address.sin_addr.s_addr == INADDR_NONE) {
        hostent* entry = gethostbyname(host.c_str());
        if (entry == nullptr || entry->h_addrtype != AF_INET) {
            std::printf("resolve-failed\n");
            return 1;
        }
        std::memcpy(&address.sin_addr, entry->h_addr_list[0], 4);
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::printf("connect-failed\n");
        return 1;
    }

    int code = 1;
    {
        batkit::TlsSession tls;
        if (!batkit::tlsHandshake(tls, s, host, 10000)) {
            std::printf("handshake-failed %llu\n", GetTickCount64() - start);
        } else {
            std::string request = std::string("GET /") + argv[3] + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
            std::string response;
            if (batkit::tlsSendAll(tls, request.data(), request.size(), 10000)) {
                char block[2048];
                for (;;) {
                    std::size_t n = batkit::tlsReceive(tls, block, sizeof block, 10000);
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
            batkit::tlsClose(tls);
            code = ok ? 0 : 1;
        }
    }
    closesocket(s);
    return code;
}
