// /download through batkit.exe against scripted HTTP servers on loopback:
// each server checks the exact request bytes and answers with exact bytes,
// whole or in timed pieces.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "e2e/harness.h"
#include "e2e/loopback.h"

using namespace e2e;

namespace {

struct Step {
    DWORD delayMs;      // pause before these bytes are sent
    std::string bytes;  // empty: nothing sent after the pause
};

// A one-connection server on 127.0.0.1: accepts one client within 20 s,
// reads its request up to the empty line, plays its steps, optionally keeps
// the connection open for holdMs, and closes.
class ScriptedServer {
public:
    ScriptedServer(std::vector<Step> steps, DWORD holdMs = 0) : steps_(std::move(steps)), holdMs_(holdMs) {
        listener_ = listenOnLoopback(4, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        if (thread_.joinable()) thread_.join();
        closesocket(listener_);
    }
    // Waits for the conversation to end; then request() and accepted() hold.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    const std::string& request() const { return request_; }
    bool accepted() const { return accepted_; }

private:
    static bool readable(SOCKET s, long ms) { return socketReadable(s, ms); }
    void serve() {
        if (!readable(listener_, 20000)) return;
        SOCKET c = accept(listener_, nullptr, nullptr);
        if (c == INVALID_SOCKET) return;
        accepted_ = true;
        DWORD start = GetTickCount();
        char buf[4096];
        while (request_.find("\r\n\r\n") == std::string::npos && GetTickCount() - start < 5000) {
            if (!readable(c, 100)) continue;
            int n = recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request_.append(buf, n);
        }
        for (const Step& s : steps_) {
            if (s.delayMs) Sleep(s.delayMs);
            size_t sent = 0;
            while (sent < s.bytes.size()) {
                int n = send(c, s.bytes.data() + sent, static_cast<int>(s.bytes.size() - sent), 0);
                if (n <= 0) break;
                sent += n;
            }
        }
        if (holdMs_) Sleep(holdMs_);
        shutdown(c, SD_SEND);
        closesocket(c);
    }

    std::vector<Step> steps_;
    DWORD holdMs_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::thread thread_;
    std::string request_;
    bool accepted_ = false;
};

struct SocketLayer {
    SocketLayer() {
        WSADATA d;
        WSAStartup(MAKEWORD(2, 2), &d);
    }
    ~SocketLayer() { WSACleanup(); }
};

std::string expectedRequest(const std::string& path, int port) {
    return "GET " + path + " HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nConnection: close\r\n\r\n";
}

const std::string kBig = [] {
    std::string s;
    for (int i = 0; i < 300000; ++i) s.push_back(static_cast<char>((i * 131) ^ (i >> 7)));
    return s;
}();

}  // namespace

TEST(Download, ScriptedServers) {
    SocketLayer sockets;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string out;
        std::string file;  // expected content; "<none>" when no file may exist
        std::string existing = "";  // content placed in the output file beforehand
        DWORD holdMs = 0;
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::vector<Case> cases = {
        {"one block", {{0, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}}, "5", "hello"},
        {"body split", {{0, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc"}, {300, "de"}}, "5", "abcde"},
        {"head split", {{0, "HTTP/1.1 200 OK\r\nConte"}, {300, "nt-Length: 2\r"}, {300, "\n\r\nxy"}}, "2", "xy"},
        {"upper-case length", {{0, "HTTP/1.1 200 OK\r\nCONTENT-LENGTH: 10\r\n\r\n0123456789"}}, "10", "0123456789"},
        {"length zero", {{0, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}}, "0", "", "old"},
        {"large body", {{0, "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + kBig}}, "300000", kBig},
        {"chunked one block", {{0, chunked + "4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n"}}, "9", "abcdefghi"},
        {"chunked split",
         {{0, chunked + "4\r"}, {200, "\nab"}, {200, "cd\r\n5;x=y\r\nef"}, {200, "ghi\r\n0\r\n\r\n"}}, "9", "abcdefghi"},
        {"chunked empty", {{0, chunked + "0\r\n\r\n"}}, "0", "keep", "keep"},
        {"length beats chunked",
         {{0, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n1\r\nab"}}, "3", "1\r\n"},
        {"until close", {{0, "HTTP/1.0 200 OK\r\n\r\nuntil "}, {200, "the end"}}, "13", "until the end"},
        {"until silence", {{0, "HTTP/1.0 200 OK\r\n\r\nquiet"}}, "5", "quiet", "", 4000},
        {"302 body", {{0, "HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 5\r\n\r\nmoved"}}, "5", "moved"},
        {"404", {{0, "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"}}, "0", "keep", "keep"},
        {"no reply", {}, "0", "<none>"},
        {"lone LF head", {{0, "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc"}}, "3", "abc"},
        {"trickle",
         {{0, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n"}, {150, "t"}, {150, "r"}, {150, "i"}, {150, "c"},
          {150, "k"}, {150, "l"}},
         "6", "trickl"},
        {"closed mid-body", {{0, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(40, 'm')}}, "40",
         std::string(40, 'm')},
        {"chunked closed mid-chunk", {{0, chunked + "10\r\nabc"}}, "3", "abc"},
    };
    std::string dir = makeTempSubdir("download");
    std::vector<std::unique_ptr<ScriptedServer>> servers;
    std::vector<std::string> tails, files;
    for (size_t i = 0; i < cases.size(); ++i) {
        servers.push_back(std::make_unique<ScriptedServer>(cases[i].steps, cases[i].holdMs));
        files.push_back(joinPath(dir, "out" + std::to_string(i) + ".bin"));
        if (!cases[i].existing.empty()) writeFile(files[i], cases[i].existing);
        tails.push_back(quoteArgs({"/download", servers[i]->url("/dir/file" + std::to_string(i) + ".bin"), files[i]}));
    }
    std::vector<RunResult> results = runMany(tails);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        servers[i]->finish();
        EXPECT_EQ(results[i].out, cases[i].out);
        EXPECT_EQ(results[i].err, "");
        EXPECT_EQ(results[i].exitCode, 0u);
        EXPECT_EQ(servers[i]->request(), expectedRequest("/dir/file" + std::to_string(i) + ".bin", servers[i]->port()));
        if (cases[i].file == "<none>") EXPECT_FALSE(fileExists(files[i]));
        else EXPECT_EQ(readFile(files[i]), cases[i].file);
    }
    // A silent peer is left after one second, not after its four.
    EXPECT_LT(results[11].elapsedMs, 3500u);
}

TEST(Download, UrlForms) {
    SocketLayer sockets;
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    ScriptedServer userInfo({{0, reply}}), query({{0, reply}}), bare({{0, reply}});
    std::string dir = makeTempSubdir("urls");
    std::string port = std::to_string(userInfo.port());
    std::vector<RunResult> r = runMany({
        quoteArgs({"/download", "http://user:secret@127.0.0.1:" + port + "/p", joinPath(dir, "a")}),
        quoteArgs({"/download", query.url("/a?b=1#c"), joinPath(dir, "b")}),
        quoteArgs({"/download", "http://127.0.0.1:" + std::to_string(bare.port()), joinPath(dir, "c")}),
    });
    userInfo.finish();
    query.finish();
    bare.finish();
    for (const RunResult& x : r) EXPECT_EQ(x.out, "2");
    EXPECT_EQ(userInfo.request(), expectedRequest("/p", userInfo.port()));
    EXPECT_EQ(query.request(), expectedRequest("/a?b=1#c", query.port()));
    EXPECT_EQ(bare.request(), expectedRequest("/", bare.port()));
}

TEST(Download, FailuresOpenNoConnection) {
    SocketLayer sockets;
    // A server that is never reached: a URL without "://" has no host, an
    // empty host stops before connecting.
    ScriptedServer untouched({{0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nno"}});
    std::string port = std::to_string(untouched.port());
    std::string dir = makeTempSubdir("fail");
    std::vector<std::string> tails = {
        quoteArgs({"/download", "127.0.0.1:" + port + "/x", joinPath(dir, "c")}),
        quoteArgs({"/download", "http://:" + port + "/x", joinPath(dir, "d")}),
        quoteArgs({"/download", "", joinPath(dir, "e")}),
    };
    std::vector<RunResult> r = runMany(tails);
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].out, "0") << tails[i];
        EXPECT_EQ(r[i].exitCode, 0u) << tails[i];
    }
    // Now one plain request, so the server's thread ends; it must be the first.
    RunResult last = run({"/download", untouched.url("/last"), joinPath(dir, "f")});
    untouched.finish();
    EXPECT_EQ(last.out, "2");
    EXPECT_EQ(untouched.request(), expectedRequest("/last", untouched.port()));
    for (const char* name : {"c", "d", "e"}) EXPECT_FALSE(fileExists(joinPath(dir, name))) << name;

    // A port where nothing listens, and a file that cannot be created.
    ScriptedServer ok({{0, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"}});
    std::vector<RunResult> more = runMany({
        quoteArgs({"/download", "http://127.0.0.1:1/x", joinPath(dir, "g")}),
        quoteArgs({"/download", ok.url("/x"), joinPath(dir, "missing\\dir\\h")}),
    });
    ok.finish();
    EXPECT_EQ(more[0].out, "0");
    EXPECT_EQ(more[1].out, "0");
    EXPECT_FALSE(fileExists(joinPath(dir, "g")));
}
