#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "system/download.h"
#include "system/http.h"

using namespace batkit::http;

TEST(HttpUrl, Split) {
    struct Case {
        const char* url;
        bool hasHost;
        const char* host;
        uint16_t port;
        const char* path;
        bool secure;
    };
    const Case cases[] = {
        {"http://h/dir/file.bin", true, "h", 80, "dir/file.bin", false},
        {"http://h:8080/a?b=1#c", true, "h", 8080, "a?b=1#c", false},
        {"http://h:80/x", true, "h", 80, "x", false},
        {"http://user:pw@Host.Example/p", true, "Host.Example", 80, "p", false},
        {"http://user@h", true, "h", 80, "", false},
        {"http://h/a@b", true, "h", 80, "a@b", false},  // "@" after the first "/" is path
        {"http://h/a:b", true, "h", 80, "a:b", false},
        {"http://h", true, "h", 80, "", false},
        {"http://h?q#f", true, "h?q#f", 80, "", false},
        {"http://h:/x", true, "h", 80, "x", false},
        {"http://h:", true, "h", 80, "", false},
        {"http://h:x1/", true, "h", 0, "", false},
        {"http://h:12ab/", true, "h", 12, "", false},
        {"http://h:65616/", true, "h", 80, "", false},  // 65616 kept as 16 bits
        {"ftp://h/x", true, "h", 80, "x", false},       // the scheme is not looked at
        {"HTTPS://h/x", true, "h", 443, "x", true},
        {"https://h:8443/x", true, "h", 8443, "x", true},
        {"h/x", false, "", 80, "", false},
        {"http:///x", false, "", 80, "x", false},
        {"http://:81/x", false, "", 81, "x", false},
        {"", false, "", 80, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UrlParts u = splitUrl(c.url);
        EXPECT_EQ(u.hasHost, c.hasHost);
        EXPECT_EQ(u.host, c.host);
        EXPECT_EQ(u.port, c.port);
        EXPECT_EQ(u.path, c.path);
        EXPECT_EQ(u.secure, c.secure);
    }
}

TEST(HttpUrl, RequestText) {
    const std::pair<const char*, std::string> cases[] = {
        {"http://h/dir/file.bin", "GET /dir/file.bin HTTP/1.1\r\nAccept: */*\r\nHost: h\r\nConnection: close\r\n\r\n"},
        {"http://H:8080/a?b=1#c", "GET /a?b=1#c HTTP/1.1\r\nAccept: */*\r\nHost: H:8080\r\nConnection: close\r\n\r\n"},
        {"http://u:p@h:80", "GET / HTTP/1.1\r\nAccept: */*\r\nHost: h\r\nConnection: close\r\n\r\n"},
        {"https://h:443/s", "GET /s HTTP/1.1\r\nAccept: */*\r\nHost: h\r\nConnection: close\r\n\r\n"},
        {"https://h:80/s", "GET /s HTTP/1.1\r\nAccept: */*\r\nHost: h:80\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& [url, request] : cases) EXPECT_EQ(buildRequest(splitUrl(url)), request) << url;
    // A path far longer than one receive block is sent whole.
    std::string longPath(5000, 'p');
    std::string req = buildRequest(splitUrl("http://h/" + longPath));
    EXPECT_EQ(req.substr(0, 5 + 5000 + 9), "GET /" + longPath + " HTTP/1.1");
}

TEST(HttpHead, StatusAndHeaders) {
    using S = ResponseHead::State;
    struct Case {
        std::string bytes;
        bool atEnd;
        S state;
        size_t bodyStart;
        std::optional<int32_t> length;
        bool chunked;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", false, S::Accepted, 38, 5, false},
        {"HTTP/1.0 302 Found\r\n\r\n", false, S::Accepted, 22, std::nullopt, false},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnop", false, S::Refused, 0, std::nullopt, false},
        {"HTTP/1.1 301 Moved\r\n", false, S::Refused, 0, std::nullopt, false},
        {"HTTP/1.1 20", false, S::Incomplete, 0, std::nullopt, false},
        {"HTTP/1.1 200 OK\r\nContent-Len", false, S::Incomplete, 0, std::nullopt, false},
        {"x 200\r\nCONTENT-LENGTH: 10\r\n\r\n", false, S::Accepted, 29, 10, false},
        {"x 200\r\ncontent-length:\t 7x\r\n\r\n", false, S::Accepted, 30, 7, false},
        {"x 200\r\nContent-Length: 1\r\nContent-Length: 4\r\n\r\n", false, S::Accepted, 47, 4, false},
        {"x 200\r\nContent-Length: -5\r\n\r\n", false, S::Accepted, 29, std::nullopt, false},
        {"x 200\r\nContent-Length: 99999999999\r\n\r\n", false, S::Accepted, 38, std::nullopt, false},
        {"x 200\r\nContent-Length: 2147483647\r\n\r\n", false, S::Accepted, 37, INT32_MAX, false},
        {"x 200\r\nContent-Length: 2147483648\r\n\r\n", false, S::Accepted, 37, std::nullopt, false},
        {"x 200\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", false, S::Accepted, 43, std::nullopt, true},
        {"x 200\r\ntransfer-encoding: identity\r\n\r\n", false, S::Accepted, 38, std::nullopt, false},
        {"x 200\r\nX-Note: content-length: 3\r\n\r\n", false, S::Accepted, 36, std::nullopt, false},
        {"x 200\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n", false, S::Accepted, 56, 3, true},
        // Lone LF and lone CR line ends.
        {"HTTP/1.1 200 OK\nContent-Length: 2\n\nab", false, S::Accepted, 35, 2, false},
        {"x 200\rContent-Length: 2\r\rab", false, S::Accepted, 25, 2, false},
        // A CR at the very end may be the first half of CR LF.
        {"x 200\r\nContent-Length: 2\r\n\r", false, S::Incomplete, 0, std::nullopt, false},
        {"x 200\r\nContent-Length: 2\r\n\r", true, S::Accepted, 27, 2, false},
        {"", true, S::Incomplete, 0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ResponseHead h = parseResponseHead(c.bytes, c.atEnd);
        EXPECT_EQ(h.state, c.state);
        if (c.state != S::Accepted) continue;
        EXPECT_EQ(h.bodyStart, c.bodyStart);
        EXPECT_EQ(h.contentLength, c.length);
        EXPECT_EQ(h.chunked, c.chunked);
    }
}

namespace {

// Runs the chunk decoder over stream cut into pieces of at most step bytes.
std::string decodeChunks(const std::string& stream, size_t step, ChunkDecoder& d) {
    std::string body;
    for (size_t at = 0; at < stream.size() && d.state != ChunkDecoder::State::Done; at += step) {
        std::string_view piece = std::string_view(stream).substr(at, step);
        while (!piece.empty() && d.state != ChunkDecoder::State::Done) {
            std::string_view data;
            size_t used = chunkStep(d, piece, data);
            EXPECT_LE(used, piece.size());
            body.append(data);
            piece.remove_prefix(used);
        }
    }
    return body;
}

}  // namespace

TEST(HttpChunks, DecodesAnySplit) {
    struct Case {
        std::string stream;
        std::string body;
        bool done;
        bool started;
    };
    const Case cases[] = {
        {"4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n", "abcdefghi", true, true},
        {"A;ext=1\r\n0123456789\r\n0\r\ntrailer: x\r\n\r\n", "0123456789", true, true},
        {"  1f \r\n" + std::string(31, 'z') + "\r\n0\r\n", std::string(31, 'z'), true, true},
        {"3\nabc\n2\nde\n0\n", "abcde", true, true},       // bare LF line ends
        {"3\r\nabc2\r\nde\r\n0\r\n", "abcde", true, true},   // missing CR LF after data
        {"0\r\n\r\n", "", true, false},
        {"\r\nabc", "", true, false},                        // no hexadecimal digits
        {"zz\r\nabc", "", true, false},
        {"80000000\r\nabc", "", true, false},                // beyond the signed 32-bit range
        {"000000000000000000003\r\nabc\r\n0\r\n", "abc", true, true},
        {"5\r\nab", "ab", false, true},                      // the stream stops mid-chunk
        {std::string(5000, '1'), "", true, false},           // endless size line
    };
    for (const Case& c : cases) {
        for (size_t step : {size_t{1}, size_t{3}, size_t{16}, c.stream.size() + 1}) {
            SCOPED_TRACE(c.stream.substr(0, 40) + " step " + std::to_string(step));
            ChunkDecoder d;
            EXPECT_EQ(decodeChunks(c.stream, step, d), c.body);
            EXPECT_EQ(d.state == ChunkDecoder::State::Done, c.done);
            EXPECT_EQ(d.bodyStarted, c.started);
        }
    }
}

namespace {

// A scripted peer: the request it was sent, the replies it hands out one
// receive at a time (an empty reply is silence or a close).
struct ScriptedPeer {
    std::string sent;
    std::deque<std::string> replies;
    bool sendFails = false;
    std::vector<size_t> capacities;
};

bool peerSend(void* context, const char* data, size_t size, unsigned) {
    auto* p = static_cast<ScriptedPeer*>(context);
    if (p->sendFails) return false;
    p->sent.append(data, size);
    return true;
}

size_t peerReceive(void* context, char* into, size_t capacity, unsigned) {
    auto* p = static_cast<ScriptedPeer*>(context);
    p->capacities.push_back(capacity);
    if (p->replies.empty()) return 0;
    std::string& next = p->replies.front();
    size_t n = std::min(capacity, next.size());
    next.copy(into, n);
    next.erase(0, n);
    if (next.empty()) p->replies.pop_front();
    return n;
}

struct MemorySink {
    bool created = false;
    bool canCreate = true;
    std::string data;
};

bool sinkCreate(void* context) {
    auto* s = static_cast<MemorySink*>(context);
    s->created = s->canCreate;
    return s->canCreate;
}

bool sinkWrite(void* context, const char* data, size_t size) {
    static_cast<MemorySink*>(context)->data.append(data, size);
    return true;
}

uint64_t fixedClock() { return 0; }

struct Outcome {
    int32_t count;
    MemorySink sink;
    ScriptedPeer peer;
};

Outcome fetchFrom(std::deque<std::string> replies, bool canCreate = true) {
    Outcome o{0, {}, {}};
    o.peer.replies = std::move(replies);
    o.sink.canCreate = canCreate;
    ByteTransport t{&o.peer, peerSend, peerReceive};
    BodySink s{&o.sink, sinkCreate, sinkWrite};
    o.count = fetch(t, splitUrl("http://h:81/f"), s, fixedClock);
    return o;
}

}  // namespace

TEST(HttpFetch, BodyModes) {
    struct Case {
        const char* name;
        std::deque<std::string> replies;
        int32_t count;
        bool created;
        std::string body;
    };
    const std::string big(5000, 'b');
    const Case cases[] = {
        {"length split", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nabc", "de"}, 5, true, "abcde"},
        {"length caps the body", {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcdef"}, 3, true, "abc"},
        {"length zero", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, 0, true, ""},
        {"length cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"}, 3, true, "abc"},
        {"length beats chunked", {"x 200\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n2\r\nab"}, 4, true, "2\r\na"},
        {"chunked in one block", {"x 200\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n"}, 9, true, "abcdefghi"},
        {"chunked split", {"x 200\r\nTransfer-Encoding: chunked\r\n\r\n4\r", "\nab", "cd\r\n5\r\nefghi\r", "\n0\r\n\r\n"}, 9, true, "abcdefghi"},
        {"chunked empty", {"x 200\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"}, 0, false, ""},
        {"chunked cut", {"x 200\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nabc"}, 3, true, "abc"},
        {"until close", {"HTTP/1.0 200 OK\r\n\r\nab", "cd", big}, 5004, true, "abcd" + big},
        {"302 body", {"HTTP/1.1 302 Found\r\nLocation: /x\r\nContent-Length: 4\r\n\r\nmove"}, 4, true, "move"},
        {"404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"}, 0, false, ""},
        {"silence", {}, 0, false, ""},
        {"head in pieces", {"HTTP/1.1 200 OK\r\nConte", "nt-Length: 2\r", "\n\r", "\nxy"}, 2, true, "xy"},
        {"head with LF only", {"HTTP/1.1 200 OK\nContent-Length: 2\n\nxy"}, 2, true, "xy"},
        {"head never ends", {"HTTP/1.1 200 OK\r\nA: b\r\n"}, 0, false, ""},
        {"head ends at close", {"HTTP/1.1 200 OK\r\r"}, 0, true, ""},
        {"head too long", {"HTTP/1.1 200 OK\r\n" + std::string(70000, 'h') + "\r\n\r\nbody"}, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = fetchFrom(c.replies);
        EXPECT_EQ(o.count, c.count);
        EXPECT_EQ(o.sink.created, c.created);
        EXPECT_EQ(o.sink.data, c.body);
        EXPECT_EQ(o.peer.sent, "GET /f HTTP/1.1\r\nAccept: */*\r\nHost: h:81\r\nConnection: close\r\n\r\n");
        // The head is read in small receives, the body in large ones.
        ASSERT_FALSE(o.peer.capacities.empty());
        EXPECT_EQ(o.peer.capacities[0], kReceiveBlock);
        for (size_t capacity : o.peer.capacities) EXPECT_LE(capacity, kBodyBlock);
    }
}

TEST(HttpFetch, Failures) {
    Outcome noFile = fetchFrom({"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab"}, false);
    EXPECT_EQ(noFile.count, 0);
    EXPECT_EQ(noFile.sink.data, "");

    ScriptedPeer peer;
    peer.sendFails = true;
    peer.replies = {"HTTP/1.1 200 OK\r\n\r\nab"};
    MemorySink sink;
    ByteTransport t{&peer, peerSend, peerReceive};
    BodySink s{&sink, sinkCreate, sinkWrite};
    EXPECT_EQ(fetch(t, splitUrl("http://h/"), s, fixedClock), 0);
    EXPECT_FALSE(sink.created);
}

namespace {

uint64_t g_now = 0;
uint64_t steppingClock() { return g_now += 4000; }  // four seconds pass at every look

}  // namespace

TEST(HttpFetch, ChunkSizeLineHasTenSecondsInAll) {
    // Each receive brings a byte, but the size line never ends: after ten
    // seconds of the clock the body ends with what was stored.
    ScriptedPeer peer;
    peer.replies = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", "1", "1", "1", "1", "1", "1",
                    "1", "1", "\r\n" + std::string(0x111111, 'z')};
    MemorySink sink;
    ByteTransport t{&peer, peerSend, peerReceive};
    BodySink s{&sink, sinkCreate, sinkWrite};
    EXPECT_EQ(fetch(t, splitUrl("http://h/"), s, steppingClock), 2);
    EXPECT_EQ(sink.data, "ab");
    EXPECT_GT(peer.replies.size(), 1u);  // it stopped listening early
}

TEST(HttpFetch, HeadHasTenSecondsInAll) {
    // A head that trickles in a byte at a time is given up after ten seconds
    // of the clock from its first bytes, with no file; a quicker one is read.
    for (const bool slow : {true, false}) {
        SCOPED_TRACE(slow);
        ScriptedPeer peer;
        peer.replies = {"HTTP/1.1 200 OK\r\n", "X", "-", "S", "l", "o", "w", ":", " ", "1", "\r\n\r\nbody"};
        if (!slow) peer.replies.erase(peer.replies.begin() + 2, peer.replies.end() - 1);
        MemorySink sink;
        ByteTransport t{&peer, peerSend, peerReceive};
        BodySink s{&sink, sinkCreate, sinkWrite};
        EXPECT_EQ(fetch(t, splitUrl("http://h/"), s, steppingClock), slow ? 0 : 4);
        EXPECT_EQ(sink.created, !slow);
    }
}
