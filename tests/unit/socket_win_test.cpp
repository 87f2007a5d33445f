// The socket layer under the HTTP and TLS transports, against a peer on
// loopback: a wait ends as soon as data or the peer's close arrives (and
// only then), an orderly close is told apart from silence, and a send into
// a peer that reads nothing gives up at its limit while one into a reading
// peer delivers every byte in order. (A reset is left out: Wine reports it
// like an orderly close.)
#include "network/socket_win.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e/loopback.h"

using namespace batkit;
using network::SocketRead;

namespace {

struct Connected {
    win32::Socket client;  // from connectTcp: non-blocking
    win32::Socket peer;    // the accepted end: blocking
};

Connected connectOnLoopback() {
    network::startSockets();
    int port = 0;
    const win32::Socket listener(e2e::listenOnLoopback(1, port));
    Connected c;
    c.client = network::connectTcp("127.0.0.1", static_cast<uint16_t>(port), 5000);
    c.peer.reset(accept(listener.get(), nullptr, nullptr));
    return c;
}

ULONGLONG msSince(ULONGLONG start) { return GetTickCount64() - start; }

}  // namespace

TEST(SocketLayer, ReceiveWaitsUntilSomethingHappensAndNoLonger) {
    enum class Peer { Sends, Closes, Silent };
    struct Case {
        const char* name;
        Peer peer;
        DWORD actAfterMs;  // when the peer acts (0: before the call)
        unsigned waitMs;
        SocketRead outcome;
        ULONGLONG atLeastMs, belowMs;  // the call's duration
    };
    const Case cases[] = {
        {"data while waiting", Peer::Sends, 300, 5000, SocketRead::Data, 250, 1500},
        {"data already there, no wait", Peer::Sends, 0, 0, SocketRead::Data, 0, 1000},
        {"close while waiting", Peer::Closes, 300, 5000, SocketRead::Closed, 250, 1500},
        {"close already there", Peer::Closes, 0, 5000, SocketRead::Closed, 0, 1000},
        {"silence until the wait ends", Peer::Silent, 0, 400, SocketRead::TimedOut, 380, 1500},
        {"silence, no wait", Peer::Silent, 0, 0, SocketRead::TimedOut, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connected s = connectOnLoopback();
        ASSERT_TRUE(s.client);
        ASSERT_TRUE(s.peer);
        auto act = [&] {
            if (c.actAfterMs) Sleep(c.actAfterMs);
            if (c.peer == Peer::Sends) {
                send(s.peer.get(), "abc", 3, 0);
            } else if (c.peer == Peer::Closes) {
                s.peer.reset();
            }
        };
        std::thread later;
        if (c.actAfterMs) {
            later = std::thread(act);
        } else {
            act();
            Sleep(200);  // the peer's doing has arrived
        }
        char into[16];
        size_t got = 99;
        const ULONGLONG start = GetTickCount64();
        EXPECT_EQ(network::receiveWithin(s.client.get(), into, sizeof into, c.waitMs, got), c.outcome);
        const ULONGLONG spent = msSince(start);
        if (later.joinable()) later.join();
        EXPECT_GE(spent, c.atLeastMs);
        EXPECT_LT(spent, c.belowMs);
        if (c.outcome == SocketRead::Data) {
            EXPECT_EQ(std::string(into, got), "abc");
        } else {
            EXPECT_EQ(got, 0u);
        }
    }
}

TEST(SocketLayer, SendGivesUpAtItsLimitOnlyWhenThePeerTakesNothing) {
    const std::string big(64 << 20, 'x');  // far more than the socket buffers hold
    {
        SCOPED_TRACE("peer reads nothing");
        Connected s = connectOnLoopback();
        ASSERT_TRUE(s.client);
        const ULONGLONG start = GetTickCount64();
        EXPECT_FALSE(network::sendAllWithin(s.client.get(), big.data(), big.size(), 500));
        const ULONGLONG spent = msSince(start);
        EXPECT_GE(spent, 480u);
        EXPECT_LT(spent, 5000u);
    }
    {
        SCOPED_TRACE("peer reads everything");
        std::string pattern(8 << 20, '\0');
        for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 + i / 251);
        Connected s = connectOnLoopback();
        ASSERT_TRUE(s.client);
        std::string received;
        std::thread reader([&] {
            char block[65536];
            while (received.size() < pattern.size()) {
                const int n = recv(s.peer.get(), block, sizeof block, 0);
                if (n <= 0) break;
                received.append(block, static_cast<size_t>(n));
            }
        });
        EXPECT_TRUE(network::sendAllWithin(s.client.get(), pattern.data(), pattern.size(), 10000));
        reader.join();
        EXPECT_TRUE(received == pattern) << received.size() << " bytes arrived";
    }
}

TEST(SocketLayer, ConnectsByAddressOrNameAndFailsWithoutAListener) {
    network::startSockets();
    int port = 0;
    const win32::Socket listener(e2e::listenOnLoopback(4, port));
    EXPECT_TRUE(network::connectTcp("127.0.0.1", static_cast<uint16_t>(port), 5000));
    EXPECT_TRUE(network::connectTcp("localhost", static_cast<uint16_t>(port), 5000));
    EXPECT_FALSE(network::connectTcp("no-such-host.invalid", static_cast<uint16_t>(port), 5000));
    int closedPort = 0;
    win32::Socket(e2e::listenOnLoopback(1, closedPort)).reset();  // a port nobody listens on now
    EXPECT_FALSE(network::connectTcp("127.0.0.1", static_cast<uint16_t>(closedPort), 5000));
}

// A listener whose queue is full (nobody accepts) lets further connection
// requests go unanswered, so a connect must end at its own limit.
TEST(SocketLayer, ConnectEndsAtItsLimitWhenNobodyAnswers) {
    network::startSockets();
    int port = 0;
    const win32::Socket listener(e2e::listenOnLoopback(1, port));
    std::vector<win32::Socket> queued;
    for (int i = 0; i < 16; ++i) {
        const ULONGLONG start = GetTickCount64();
        win32::Socket s = network::connectTcp("127.0.0.1", static_cast<uint16_t>(port), 400);
        const ULONGLONG spent = GetTickCount64() - start;
        if (s) {
            queued.push_back(std::move(s));
            continue;
        }
        EXPECT_GE(spent, 350u);
        EXPECT_LT(spent, 3000u);
        return;
    }
    GTEST_SKIP() << "this system answers every connection request on loopback";
}
