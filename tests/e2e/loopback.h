// Scripted HTTP servers on loopback for the download tests: a listener on a
// free port, and a server that plays one scripted conversation per
// connection, in order, recording the exact bytes of every request it got.
#pragma once

#include <winsock2.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "win32/socket.h"

namespace e2e {

struct SocketLayer {
    SocketLayer() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~SocketLayer() { WSACleanup(); }
};

// Listens on address (127.0.0.1 unless told) at a port the system picks;
// port receives it.
inline SOCKET listenOnLoopback(int backlog, int& port, const char* address = "127.0.0.1") {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(address);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(s, backlog);
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return s;
}

inline bool socketReadable(SOCKET s, long ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &tv) == 1;
}

// Sends all bytes in pieces; false once a send fails.
inline bool sendBytes(SOCKET c, const char* data, size_t size) {
    for (size_t at = 0; at < size;) {
        int n = send(c, data + at, static_cast<int>(std::min<size_t>(size - at, 65536)), 0);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

struct Step {
    DWORD delayMs;      // pause before these bytes are sent
    std::string bytes;  // empty: nothing sent after the pause
};

enum class Ending { Close, Reset };

// What the server does on one connection: reads the request up to its
// empty line, plays the steps (stopping at the first failed send), stays
// silent for holdMs, then closes in order or resets.
struct Conversation {
    std::vector<Step> steps;
    Ending ending = Ending::Close;
    DWORD holdMs = 0;
};

// Accepts one connection per conversation, in order: the first within
// 20 s, each further one within 10 s of the one before (a client that does
// not come back ends the server). With no conversations nothing is ever
// accepted, and connectionPending() tells whether a client connected.
class LoopbackServer {
public:
    explicit LoopbackServer(std::vector<Conversation> conversations, const char* address = "127.0.0.1")
        : conversations_(std::move(conversations)), address_(address) {
        listener_.reset(listenOnLoopback(16, port_, address));
        if (!conversations_.empty()) thread_ = std::thread([this] { serve(); });
    }
    // One conversation.
    LoopbackServer(std::vector<Step> steps, Ending ending = Ending::Close, DWORD holdMs = 0)
        : LoopbackServer(std::vector<Conversation>{{std::move(steps), ending, holdMs}}) {}
    ~LoopbackServer() { finish(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Waits for the conversations to end; then requests() holds.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::string origin() const { return "http://" + address_ + ":" + std::to_string(port_); }
    std::string url(const std::string& path) const { return origin() + path; }
    // The bytes received on each accepted connection, in order.
    const std::vector<std::string>& requests() const { return requests_; }
    bool connectionPending() const { return socketReadable(listener_.get(), 0); }

private:
    void serve() {
        for (size_t i = 0; i < conversations_.size(); ++i) {
            if (!socketReadable(listener_.get(), i == 0 ? 20000 : 10000)) return;
            const batkit::win32::Socket owned(accept(listener_.get(), nullptr, nullptr));
            if (!owned) return;
            const SOCKET c = owned.get();
            std::string request;
            char buf[4096];
            const DWORD start = GetTickCount();
            while (request.find("\r\n\r\n") == std::string::npos && GetTickCount() - start < 5000) {
                if (!socketReadable(c, 100)) continue;
                int n = recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, n);
            }
            requests_.push_back(request);
            const Conversation& talk = conversations_[i];
            bool open = true;
            for (const Step& s : talk.steps) {
                if (!open) break;
                if (s.delayMs) Sleep(s.delayMs);
                open = sendBytes(c, s.bytes.data(), s.bytes.size());
            }
            if (open && talk.holdMs) Sleep(talk.holdMs);
            if (talk.ending == Ending::Reset) {
                linger hard{1, 0};  // closing with a zero linger time sends a reset
                setsockopt(c, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
            } else {
                shutdown(c, SD_SEND);
            }
        }
    }

    std::vector<Conversation> conversations_;
    std::string address_;
    batkit::win32::Socket listener_;
    int port_ = 0;
    std::thread thread_;
    std::vector<std::string> requests_;
};

// The exact request /download sends for target to a loopback server.
inline std::string expectedRequest(const std::string& target, int port, const char* address = "127.0.0.1") {
    return "GET " + target + " HTTP/1.1\r\nAccept: */*\r\nHost: " + address + ":" + std::to_string(port) +
           "\r\nConnection: close\r\n\r\n";
}

}  // namespace e2e
