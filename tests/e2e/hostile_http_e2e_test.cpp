// /download through batkit.exe against hostile HTTP servers on loopback:
// heads that never end or lines of a megabyte, odd line ends, chunk sizes
// and lengths beyond every integer, bodies shorter or longer than
// announced, a server that trickles and one that resets the connection.
// Whatever the server does, the command ends within its time-outs and
// prints the number of bytes the file really holds, which is never more
// than the server delivered.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "e2e/harness.h"
#include "e2e/loopback.h"

using namespace e2e;

namespace {

struct Step {
    DWORD delayMs;
    std::string bytes;
};

enum class Ending { Close, Reset };

// One connection on 127.0.0.1, accepted within 30 s: reads the request,
// plays its steps (stopping at the first failed send), optionally stays
// silent for holdMs, then closes or resets the connection.
class HostileServer {
public:
    HostileServer(std::vector<Step> steps, Ending ending, DWORD holdMs)
        : steps_(std::move(steps)), ending_(ending), holdMs_(holdMs) {
        listener_ = listenOnLoopback(2, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~HostileServer() {
        finish();
        closesocket(listener_);
    }
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/hostile"; }

private:
    static bool readable(SOCKET s, long ms) { return socketReadable(s, ms); }
    void serve() {
        if (!readable(listener_, 30000)) return;
        SOCKET c = accept(listener_, nullptr, nullptr);
        if (c == INVALID_SOCKET) return;
        std::string request;
        char buf[4096];
        const DWORD start = GetTickCount();
        while (request.find("\r\n\r\n") == std::string::npos && GetTickCount() - start < 5000) {
            if (!readable(c, 100)) continue;
            int n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, n);
        }
        bool open = true;
        for (const Step& s : steps_) {
            if (!open) break;
            if (s.delayMs) Sleep(s.delayMs);
            for (size_t at = 0; at < s.bytes.size();) {
                int n = send(c, s.bytes.data() + at, int(std::min<size_t>(s.bytes.size() - at, 65536)), 0);
                if (n <= 0) {
                    open = false;
                    break;
                }
                at += size_t(n);
            }
        }
        if (open && holdMs_) Sleep(holdMs_);
        if (ending_ == Ending::Reset) {
            linger hard{1, 0};  // closing with a zero linger time sends a reset
            setsockopt(c, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
        } else {
            shutdown(c, SD_SEND);
        }
        closesocket(c);
    }

    std::vector<Step> steps_;
    Ending ending_;
    DWORD holdMs_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
};

struct SocketLayer {
    SocketLayer() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~SocketLayer() { WSACleanup(); }
};

std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char('a' + (i * 7 + i / 26) % 26);
    return s;
}

std::vector<Step> oneByteEvery(DWORD ms, const std::string& bytes) {
    std::vector<Step> steps;
    for (char c : bytes) steps.push_back({ms, std::string(1, c)});
    return steps;
}

template <typename... Parts>
std::vector<Step> then(std::vector<Step> a, const Parts&... rest) {
    (a.insert(a.end(), rest.begin(), rest.end()), ...);
    return a;
}

}  // namespace

TEST(DownloadHostile, EndsInTimeAndStoresOnlyWhatArrived) {
    SocketLayer sockets;
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const std::string big = pattern(100000);
    std::string flood = ok;
    while (flood.size() < 300000) flood += "X-Flood: " + pattern(40) + "\r\n";
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string out;           // the expected count; empty: any count the file matches
        std::string file;          // expected content, "<kept>": the old file stays
        std::string body = "";     // for any count: the file must be a prefix of this
        Ending ending = Ending::Close;
        DWORD holdMs = 0;
        DWORD maxMs = 8000;        // the command's whole run
    };
    const std::vector<Case> cases = {
        // Heads that never end within the limit, or cannot be read at all.
        {"header flood without an empty line", {{0, flood}}, "0", "<kept>", "", Ending::Close, 3000},
        {"1 MB header line", {{0, ok + "X-Big: " + std::string(1 << 20, 'b') + "\r\nContent-Length: 2\r\n\r\nok"}},
         "0", "<kept>"},
        {"head never ends, server silent", {{0, ok + "Content-Length: 2\r\n"}}, "0", "<kept>", "", Ending::Close,
         14000, 13000},
        {"head trickled a byte a second", then({{0, ok}}, oneByteEvery(1000, "X-Slow: " + std::string(8, 's'))),
         "0", "<kept>", "", Ending::Close, 0, 13500},
        {"reset before any reply", {}, "0", "<kept>", "", Ending::Reset, 0, 13000},
        // Line ends of every kind.
        {"lone CR lines", {{0, "HTTP/1.1 200 OK\rContent-Length: 3\r\rabc"}}, "3", "abc"},
        {"lone CR at the end of a block",
         {{0, "HTTP/1.1 200 OK\r"}, {300, "Content-Length: 3\r"}, {300, "\rabc"}}, "3", "abc"},
        {"LF and CR LF mixed", {{0, "HTTP/1.1 200 OK\nContent-Length: 3\n\r\nabc"}}, "3", "abc"},
        // Chunk sizes beyond 32 bits, or at the sign bit, end the body.
        {"17 hex digits", {{0, chunked + "11111111111111111\r\n" + big}}, "0", "<kept>"},
        {"FFFFFFFF after a chunk", {{0, chunked + "3\r\nabc\r\nFFFFFFFF\r\n" + big}}, "3", "abc"},
        {"80000000 after a chunk", {{0, chunked + "3\r\nabc\r\n80000000\r\n" + big}}, "3", "abc"},
        {"7FFFFFFF, then far less", {{0, chunked + "7FFFFFFF\r\n" + big}}, "100000", big},
        {"no CR LF after chunk data", {{0, chunked + "4\r\nabcdXY\r\n2\r\nzz\r\n0\r\n\r\n"}}, "4", "abcd"},
        {"chunk data runs into the next size", {{0, chunked + "4\r\nabcd5\r\nefghi\r\n0\r\n\r\n"}}, "", "",
         "abcdefghi"},
        // Lengths beyond every integer are no length: the body runs to the close.
        {"Content-Length -1", {{0, ok + "Content-Length: -1\r\n\r\nminus one"}}, "9", "minus one"},
        {"Content-Length 2^64", {{0, ok + "Content-Length: 18446744073709551616\r\n\r\nhuge"}}, "4", "huge"},
        {"Content-Length 2^32 + 3", {{0, ok + "Content-Length: 4294967299\r\n\r\nwrap"}}, "4", "wrap"},
        {"Content-Length 2^31 - 1, far shorter", {{0, ok + "Content-Length: 2147483647\r\n\r\n"}, {100, big}},
         "100000", big},
        {"body far shorter than announced, then silence", {{0, ok + "Content-Length: 1000\r\n\r\nten bytes!"}},
         "10", "ten bytes!", "", Ending::Close, 14000, 13000},
        {"body far longer than announced", {{0, ok + "Content-Length: 5\r\n\r\n" + big}}, "5", big.substr(0, 5)},
        {"chunked body with junk after its end", {{0, chunked + "3\r\nabc\r\n0\r\n\r\n" + big}}, "3", "abc"},
        // Slow servers: one byte a second, within the body and within a
        // chunk-size line (which, like the head, gets ten seconds in all).
        {"one byte a second", then({{0, ok + "Content-Length: 4\r\n\r\n"}}, oneByteEvery(1000, "slow")), "4", "slow",
         "", Ending::Close, 0, 9000},
        {"chunk-size line trickled past its limit",
         then({{0, chunked + "3\r\nabc\r\n"}}, oneByteEvery(1000, std::string(16, ' '))), "3", "abc", "",
         Ending::Close, 0, 13500},
        // A reset in the middle of the body: what came before it may be
        // stored, nothing else. (Wine does not always report a reset to a
        // waiting receive, which then ends at its ten-second wait.)
        {"reset mid-body", {{0, ok + "Content-Length: 100000\r\n\r\n" + big.substr(0, 30000)}, {500, ""}}, "", "",
         big.substr(0, 30000), Ending::Reset, 0, 13000},
        {"reset mid-chunk", {{0, chunked + "186A0\r\n" + big.substr(0, 30000)}, {500, ""}}, "", "",
         big.substr(0, 30000), Ending::Reset, 0, 13000},
    };
    const std::string dir = makeTempSubdir("hostile_http");
    std::vector<std::unique_ptr<HostileServer>> servers;
    std::vector<std::string> tails, files;
    for (size_t i = 0; i < cases.size(); ++i) {
        servers.push_back(std::make_unique<HostileServer>(cases[i].steps, cases[i].ending, cases[i].holdMs));
        files.push_back(joinPath(dir, "out" + std::to_string(i) + ".bin"));
        writeFile(files[i], "old content");
        tails.push_back(quoteArgs({"/download", servers[i]->url(), files[i]}));
    }
    // One thread per run, so that each run's time is its own (runMany
    // collects its children in order).
    RunOptions options;
    options.timeoutMs = 30000;
    std::vector<RunResult> results(cases.size());
    std::vector<std::thread> runs;
    for (size_t i = 0; i < cases.size(); ++i)
        runs.emplace_back([&, i] { results[i] = runRaw(tails[i], options); });
    for (std::thread& t : runs) t.join();
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        servers[i]->finish();
        const RunResult& r = results[i];
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.exitCode, 0u);
        EXPECT_LT(r.elapsedMs, c.maxMs);
        const std::string stored = readFile(files[i]);
        if (c.file == "<kept>") {
            EXPECT_EQ(r.out, "0");
            EXPECT_EQ(stored, "old content");
            continue;
        }
        // The count is the file's size, and the file holds nothing the
        // server did not send.
        EXPECT_EQ(r.out, std::to_string(stored.size()));
        if (!c.out.empty()) EXPECT_EQ(r.out, c.out);
        if (c.out.empty()) EXPECT_EQ(c.body.compare(0, stored.size(), stored), 0) << stored.substr(0, 80);
        else EXPECT_EQ(stored, c.file);
    }
}
