#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "network/download.h"
#include "network/http.h"

using namespace batkit::network;
using batkit::Failure;
using batkit::Outcome;

TEST(HttpUrl, Split) {
    struct Case {
        std::string url;
        bool valid;
        const char* host = "";
        uint16_t port = 0;
        const char* target = "";
        bool secure = false;
    };
    const Case cases[] = {
        {"http://h/dir/file.bin", true, "h", 80, "/dir/file.bin"},
        {"http://h:8080/a?b=1#c", true, "h", 8080, "/a?b=1"},  // the fragment is never sent
        {"http://h?q=1", true, "h", 80, "/?q=1"},
        {"http://h#f?x", true, "h", 80, "/"},
        {"http://h", true, "h", 80, "/"},
        {"http://h/a b?c d#e f", true, "h", 80, "/a%20b?c%20d"},
        {"http://h/%41\x80\xff", true, "h", 80, "/%41%80%FF"},  // bytes beyond ASCII encoded, nothing decoded
        {"http://user:pw@Host.Example/p", true, "Host.Example", 80, "/p"},
        {"http://user@h", true, "h", 80, "/"},
        {"http://h/a@b", true, "h", 80, "/a@b"},  // "@" after the authority is path
        {"http://h/a:b", true, "h", 80, "/a:b"},
        // The authority ends at the first "/", "?" or "#".
        {"http://127.0.0.1:81?@127.0.0.2:82/p", true, "127.0.0.1", 81, "/?@127.0.0.2:82/p"},
        {"http://127.0.0.1:81#@127.0.0.2:82/p", true, "127.0.0.1", 81, "/"},
        {"http://127.0.0.1:81\\@127.0.0.2:82/p", false},
        {"http://a@b@h/", false},
        {"http://a b@h/", false},
        {"http://h h/", false},
        // IPv6 literals keep their brackets; the port's ":" follows the "]".
        {"http://[::1]/", true, "[::1]", 80, "/"},
        {"http://[::1]:8080/x", true, "[::1]", 8080, "/x"},
        {"https://u@[2001:DB8::a:1]:8443", true, "[2001:DB8::a:1]", 8443, "/", true},
        {"[::ffff:127.0.0.1]:81/x", true, "[::ffff:127.0.0.1]", 81, "/x"},
        {"http://[::1/", false},
        {"http://[]/", false},
        {"http://[1.2.3.4]/", false},
        {"http://[::1]x/", false},
        {"http://[::1]:/", true, "[::1]", 80, "/"},
        {"http://[fe80::1%25eth0]/", false},
        // A bracketed host must be a valid address, whatever its characters.
        {"http://[1:2:3:4:5:6:7:8]/", true, "[1:2:3:4:5:6:7:8]", 80, "/"},
        {"http://[::]/", true, "[::]", 80, "/"},
        {"http://[:::::1]/", false},
        {"http://[1:2:3:4:5:6:7:8:9]/", false},
        {"http://[1:2:3:4:5:6:7]/", false},
        {"http://[::1::2]/", false},
        {"http://[12345::1]/", false},
        {"http://[::ffff:1.2.3.256]/", false},
        {"http://[1.2.3.4::]/", false},
        {"http://[v1.x]/", false},
        {"http://::1/", false},
        // Ports.
        {"http://h:/x", true, "h", 80, "/x"},
        {"http://h:", true, "h", 80, "/"},
        {"http://h:65535", true, "h", 65535, "/"},
        {"http://h:00081", true, "h", 81, "/"},
        {"http://h:0/", false},
        {"http://h:65536/", false},
        {"http://h:70000/", false},
        {"http://h:4294967376/", false},
        {"http://h:80junk/", false},
        {"http://h:x1/", false},
        {"http://h:+80/", false},
        {"http://h:1:2/", false},
        // Schemes.
        {"HTTPS://h/x", true, "h", 443, "/x", true},
        {"https://h:8443/x", true, "h", 8443, "/x", true},
        {"hTTp://h", true, "h", 80, "/"},
        {"ftp://h/x", false},
        {"file:///c:/x", false},
        {"gopher://h/", false},
        {"://h/", false},
        {"http:/h/x", false},
        {"https:h", false},
        {"mailto:a@h", false},
        // Without "://" the URL is plain http.
        {"h/x", true, "h", 80, "/x"},
        {"127.0.0.1:81/x?y", true, "127.0.0.1", 81, "/x?y"},
        {"localhost:8080", true, "localhost", 8080, "/"},
        {"h/x?u=ftp://y", true, "h", 80, "/x?u=ftp://y"},
        // Control bytes anywhere, however harmless they look.
        {"http://h/a\r\nX-Injected: 1\r\n\r\nGET /smuggled HTTP/1.1", false},
        {"http://h/a\nb", false},
        {"http://h/a\tb", false},
        {std::string("http://h/a\0b", 12), false},
        {"http://h/\x7f", false},
        {"http://h\x01/", false},
        {"http://h/#\r", false},
        {"http:///x", false},
        {"http://:81/x", false},
        {"http://u@:81/x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UrlParts u = splitUrl(c.url);
        EXPECT_EQ(u.valid, c.valid);
        if (!c.valid) continue;
        EXPECT_EQ(u.host, c.host);
        EXPECT_EQ(u.port, c.port);
        EXPECT_EQ(u.target, c.target);
        EXPECT_EQ(u.secure, c.secure);
    }
}

// The URL as passed on the command line: what the request is built from.
TEST(HttpUrl, AsciiFormOfTheUrlAsPassed) {
    // IDNA as the system gives it, for the names this test knows; a mapping
    // that yields a delimiter would move the authority's end.
    const HostToAscii idna = [](std::u16string_view host) -> std::optional<std::string> {
        if (host == u"B\u00fccher.example") return "xn--bcher-kva.example";
        if (host == u"evil.example\uff0fgood.example") return "evil.example/good.example";
        return std::nullopt;
    };
    const struct {
        std::u16string url;
        std::optional<std::string> ascii;
    } cases[] = {
        {u"http://h/plain?q=1#f", "http://h/plain?q=1#f"},
        {u"http://h/\u043e\u0442\u0447\u0451\u0442.zip", "http://h/%D0%BE%D1%82%D1%87%D1%91%D1%82.zip"},
        {u"http://h/a?x=\u00e9#\u00e9", "http://h/a?x=%C3%A9#%C3%A9"},
        {u"http://h/\U0001F600", "http://h/%F0%9F%98%80"},
        {u"http://B\u00fccher.example:8080/\u00fc", "http://xn--bcher-kva.example:8080/%C3%BC"},
        {u"https://u\u00e9:p\u00e9@B\u00fccher.example/", "https://u%C3%A9:p%C3%A9@xn--bcher-kva.example/"},
        {u"B\u00fccher.example/x", "xn--bcher-kva.example/x"},
        {u"http://h@B\u00fccher.example", "http://h@xn--bcher-kva.example"},
        {u"http://evil.example\uff0fgood.example/x", std::nullopt},
        {u"http://unknown\u00e9.example/", std::nullopt},
        {u"http://h/\xD800x", std::nullopt},  // an unpaired surrogate
        {u"http://[::1]:81/\u00e9", "http://[::1]:81/%C3%A9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.url.begin(), c.url.end()));
        EXPECT_EQ(asciiUrl(c.url, idna), c.ascii);
    }
}

TEST(HttpUrl, ConnectHostDropsTheBracketsOfAnIpv6Literal) {
    EXPECT_EQ(connectHost(splitUrl("http://[::1]:8080/x")), "::1");
    EXPECT_EQ(connectHost(splitUrl("http://Host.Example/")), "Host.Example");
    EXPECT_EQ(connectHost(splitUrl("http://127.0.0.1/")), "127.0.0.1");
}

TEST(HttpUrl, RequestText) {
    const std::pair<const char*, std::string> cases[] = {
        {"http://h/dir/file.bin", "GET /dir/file.bin HTTP/1.1\r\nAccept: */*\r\nHost: h\r\nConnection: close\r\n\r\n"},
        {"http://H:8080/a?b=1#c", "GET /a?b=1 HTTP/1.1\r\nAccept: */*\r\nHost: H:8080\r\nConnection: close\r\n\r\n"},
        {"http://u:p@h:80", "GET / HTTP/1.1\r\nAccept: */*\r\nHost: h\r\nConnection: close\r\n\r\n"},
        {"https://h:443/s", "GET /s HTTP/1.1\r\nAccept: */*\r\nHost: h\r\nConnection: close\r\n\r\n"},
        {"https://h:80/s", "GET /s HTTP/1.1\r\nAccept: */*\r\nHost: h:80\r\nConnection: close\r\n\r\n"},
        {"http://[::1]:8080/x", "GET /x HTTP/1.1\r\nAccept: */*\r\nHost: [::1]:8080\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& [url, request] : cases) EXPECT_EQ(buildRequest(splitUrl(url)), request) << url;
    // A path far longer than one receive block is sent whole.
    std::string longPath(5000, 'p');
    std::string req = buildRequest(splitUrl("http://h/" + longPath));
    EXPECT_EQ(req.substr(0, 5 + 5000 + 9), "GET /" + longPath + " HTTP/1.1");
}

TEST(HttpUrl, RedirectTargets) {
    const UrlParts base = splitUrl("http://u@h:81/a/b/c?q#f");
    const std::pair<const char*, const char*> cases[] = {
        {"http://x/y", "http://x/y"},
        {"HTTPS://x:1/y", "HTTPS://x:1/y"},
        {"ftp://x/y", ""},
        {"javascript:alert(1)", ""},
        {"//x/y", "http://x/y"},
        {"/p?z", "http://h:81/p?z"},
        {"d", "http://h:81/a/b/d"},
        {"d/", "http://h:81/a/b/d/"},
        {"../d", "http://h:81/a/d"},
        {"../../../../d", "http://h:81/d"},
        {"./", "http://h:81/a/b/"},
        {"..", "http://h:81/a/"},
        {"/x/./y/../z", "http://h:81/x/z"},
        {"?z", "http://h:81/a/b/c?z"},
        {"", "http://h:81/a/b/c?q"},
        {"#g", "http://h:81/a/b/c?q"},
        {"d?e#g", "http://h:81/a/b/d?e"},
        {"  \t/p \t", "http://h:81/p"},
        {"d e", "http://h:81/a/b/d e"},
        {"h:82/x", ""},  // a scheme named "h"
    };
    for (const auto& [location, url] : cases) EXPECT_EQ(resolveLocation(base, location), url) << location;
    EXPECT_EQ(resolveLocation(splitUrl("https://h/x"), "//y/z"), "https://y/z");
    EXPECT_EQ(resolveLocation(splitUrl("https://h:443/x/y"), "z"), "https://h/x/z");
    EXPECT_EQ(resolveLocation(splitUrl("http://[::1]:81/x/y"), "z"), "http://[::1]:81/x/z");
    EXPECT_EQ(resolveLocation(splitUrl("http://h"), "z"), "http://h/z");
    // The result goes through the same split as the first URL.
    EXPECT_EQ(splitUrl(resolveLocation(base, "d e")).target, "/a/b/d%20e");
    EXPECT_FALSE(splitUrl(resolveLocation(base, "/a\x01")).valid);
}

TEST(HttpHead, StatusLine) {
    const std::pair<const char*, int> cases[] = {
        {"HTTP/1.1 200 OK", 200},  {"HTTP/1.0 404 Not Found", 404}, {"HTTP/1.1 200", 200},
        {"HTTP/1.1 302 ", 302},    {"HTTP/1.1 999 x", 999},
        {"HTTP/1.1 2000", -1},     {"HTTP/1.1 200x", -1},           {"HTTP/1.1 0200", -1},
        {"XXXX 200", -1},          {"HTTP/1.1 20", -1},             {"HTTP/1.1  200", -1},
        {"HTTP/1.1 200\tOK", -1},  {"HTTP/1.2 200 OK", -1},         {"HTTP/2 200", -1},
        {"http/1.1 200 OK", -1},   {" HTTP/1.1 200 OK", -1},        {"HTTP/1.1 2x0 OK", -1},
        {"ICY 200 OK", -1},        {"", -1},
    };
    for (const auto& [line, status] : cases)
        EXPECT_EQ(parseStatusLine(line).value_or(-1), status) << line;
}

TEST(HttpHead, StatusAndHeaders) {
    using S = ResponseHead::State;
    struct Case {
        std::string bytes;
        bool atEnd;
        S state;
        int status = 0;
        size_t bodyStart = 0;
        std::optional<uint64_t> length = std::nullopt;
        bool chunked = false;
        std::optional<std::string> location = std::nullopt;
    };
    const std::string ok = "HTTP/1.1 200 OK\r\n";  // 17 bytes
    const Case cases[] = {
        {ok + "Content-Length: 5\r\n\r\nabc", false, S::Complete, 200, 38, 5},
        {"HTTP/1.0 302 Found\r\nLocation:  /x y \r\nLocation: /z\r\n\r\n", false, S::Complete, 302, 54, {}, false,
         "/x y"},
        {"HTTP/1.1 404 Not Found\r\n", false, S::Incomplete, 404},
        {"HTTP/1.1 20", false, S::Incomplete},
        {"HTTP/1.1 2000 OK\r\n\r\n", false, S::Invalid},
        {"x 200\r\n\r\n", false, S::Invalid},
        {ok + "Content-Len", false, S::Incomplete, 200},
        {ok + "CONTENT-LENGTH: 10\r\n\r\n", false, S::Complete, 200, 39, 10},
        {ok + "content-length:\t 7 \r\n\r\n", false, S::Complete, 200, 40, 7},
        {ok + "Content-Length: 4\r\nContent-Length: 4\r\n\r\n", false, S::Complete, 200, 57, 4},
        {ok + "Content-Length: 18446744073709551615\r\n\r\n", false, S::Invalid},
        {ok + "Content-Length: 9223372036854775807\r\n\r\n", false, S::Complete, 200, 56, INT64_MAX},
        {ok + "Content-Length: 5000000000\r\n\r\n", false, S::Complete, 200, 47, 5000000000u},
        {ok + "Transfer-Encoding: Chunked\r\nContent-Length: 3\r\n\r\n", false, S::Complete, 200, 66, 3, true},
        {ok + "Transfer-Encoding: identity, chunked\r\n\r\n", false, S::Complete, 200, 57, {}, true},
        {ok + "X-Note: content-length: 3\r\n\r\n", false, S::Complete, 200, 46},
        // Lone LF and lone CR line ends.
        {"HTTP/1.1 200 OK\nContent-Length: 2\n\nab", false, S::Complete, 200, 35, 2},
        {"HTTP/1.1 200 OK\rContent-Length: 2\r\rab", false, S::Complete, 200, 35, 2},
        // A CR at the very end may be the first half of CR LF.
        {ok + "Content-Length: 2\r\n\r", false, S::Incomplete, 200},
        {ok + "Content-Length: 2\r\n\r", true, S::Complete, 200, 37, 2},
        {"", true, S::Incomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        ResponseHead h = parseResponseHead(c.bytes, c.atEnd);
        EXPECT_EQ(h.state, c.state);
        if (c.state == S::Invalid) continue;
        EXPECT_EQ(h.status, c.status);
        if (c.state != S::Complete) continue;
        EXPECT_EQ(h.bodyStart, c.bodyStart);
        EXPECT_EQ(h.contentLength, c.length);
        EXPECT_EQ(h.chunked, c.chunked);
        EXPECT_EQ(h.location, c.location);
    }
    // Framing that cannot be trusted makes the whole response invalid.
    for (const char* header : {"Content-Length: 3\r\nContent-Length: 4", "Content-Length: 3, 3", "Content-Length: -1",
                               "Content-Length: 12abc", "Content-Length: +5", "Content-Length:",
                               "Transfer-Encoding: gzip, chunked", "Transfer-Encoding: gzip"}) {
        EXPECT_EQ(parseResponseHead(ok + header + "\r\n\r\n", false).state, S::Invalid) << header;
    }
}

namespace {

// Runs the chunk decoder over stream cut into pieces of at most step bytes.
std::string decodeChunks(const std::string& stream, size_t step, ChunkDecoder& d) {
    std::string body;
    auto stopped = [&] { return d.state == ChunkDecoder::State::Done || d.state == ChunkDecoder::State::Failed; };
    for (size_t at = 0; at < stream.size() && !stopped(); at += step) {
        std::string_view piece = std::string_view(stream).substr(at, step);
        while (!piece.empty() && !stopped()) {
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
    using S = ChunkDecoder::State;
    struct Case {
        std::string stream;
        std::string body;  // what was handed out before the decoder stopped
        S state;
    };
    const Case cases[] = {
        {"4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n", "abcdefghi", S::Done},
        {"A;ext=1\r\n0123456789\r\n0\r\ntrailer: x\r\n\r\n", "0123456789", S::Done},
        {"  1f \r\n" + std::string(31, 'z') + "\r\n0\r\n", std::string(31, 'z'), S::Done},
        {"3\nabc\n2\nde\n0\n", "abcde", S::Done},  // bare LF line ends
        {"000000000000000000003\r\nabc\r\n0\r\n", "abc", S::Done},
        {"0\r\n\r\n", "", S::Done},
        {"FFFFFFFFF\r\nabc", "abc", S::Data},       // 36 bits: a size like any other
        {"5\r\nab", "ab", S::Data},                 // the stream stops mid-chunk
        {"3\r\nabc\r\n", "abc", S::SizeLine},       // ... or before the last chunk
        // Malformed framing fails at once.
        {"3\r\nabc2\r\nde\r\n0\r\n", "abc", S::Failed},  // no line end after the data
        {"3\r\nabc\rX", "abc", S::Failed},
        {"\r\nabc", "", S::Failed},                 // no hexadecimal digits
        {"zz\r\nabc", "", S::Failed},
        {"3x\r\nabc", "", S::Failed},
        {"1000000000000000\r\nabc", "", S::Failed},  // beyond 15 hexadecimal digits
        {std::string(5000, '1'), "", S::Failed},    // endless size line
    };
    for (const Case& c : cases) {
        for (size_t step : {size_t{1}, size_t{3}, size_t{16}, c.stream.size() + 1}) {
            SCOPED_TRACE(c.stream.substr(0, 40) + " step " + std::to_string(step));
            ChunkDecoder d;
            EXPECT_EQ(decodeChunks(c.stream, step, d), c.body);
            EXPECT_EQ(d.state, c.state);
        }
    }
}

namespace {

enum class Ending { Close, Silence, Reset };

// A scripted peer: the request it was sent, the replies it hands out one
// receive at a time, then how the stream ends.
struct ScriptedPeer {
    std::string sent;
    std::deque<std::string> replies;
    Ending ending = Ending::Close;
    bool sendFails = false;
    std::vector<size_t> capacities;
    std::vector<unsigned> waits;  // the time limit of each send and receive
};

ByteTransport transportOf(ScriptedPeer& p) {
    ByteTransport t;
    t.sendAll = [&p](const char* data, size_t size, unsigned limitMs) {
        p.waits.push_back(limitMs);
        if (p.sendFails) return false;
        p.sent.append(data, size);
        return true;
    };
    t.receive = [&p](char* into, size_t capacity, unsigned waitMs, bool& closed) -> size_t {
        p.capacities.push_back(capacity);
        p.waits.push_back(waitMs);
        if (p.replies.empty()) {
            closed = p.ending == Ending::Close;
            return 0;
        }
        std::string& next = p.replies.front();
        size_t n = std::min(capacity, next.size());
        next.copy(into, n);
        next.erase(0, n);
        if (next.empty()) p.replies.pop_front();
        return n;
    };
    return t;
}

struct MemorySink {
    bool created = false;
    bool canCreate = true;
    std::string data;
};

BodySink sinkOf(MemorySink& s) {
    BodySink sink;
    sink.create = [&s] {
        EXPECT_FALSE(s.created) << "created twice";
        s.created = s.canCreate;
        return s.canCreate;
    };
    sink.write = [&s](const char* data, size_t size) {
        EXPECT_TRUE(s.created);
        s.data.append(data, size);
        return true;
    };
    return sink;
}

uint64_t fixedClock() { return 0; }

// The limits /download hands over.
const NetworkLimits kLimits;

}  // namespace

TEST(HttpFetch, BodyModes) {
    using K = Exchange::Kind;
    struct Case {
        const char* name;
        std::deque<std::string> replies;
        Ending ending;
        K kind;
        uint64_t count = 0;
        bool created = false;
        std::string body = "";
    };
    const std::string big(5000, 'b');
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    const Ending C = Ending::Close, S = Ending::Silence, R = Ending::Reset;
    const Case cases[] = {
        {"length split", {ok + "Content-Length: 5\r\n\r\nabc", "de"}, S, K::Stored, 5, true, "abcde"},
        {"length caps the body", {ok + "Content-Length: 3\r\n\r\nabcdef"}, S, K::Stored, 3, true, "abc"},
        {"length zero", {ok + "Content-Length: 0\r\n\r\n"}, S, K::Stored, 0, true, ""},
        {"length cut by close", {ok + "Content-Length: 10\r\n\r\nabc"}, C, K::Failed},
        {"length cut by reset", {ok + "Content-Length: 10\r\n\r\nabc", "defghi"}, R, K::Failed},
        {"length cut by silence", {ok + "Content-Length: 10\r\n\r\nabcdefghi"}, S, K::Failed},
        {"equal lengths twice", {ok + "Content-Length: 2\r\nContent-Length: 2\r\n\r\nab"}, S, K::Stored, 2, true, "ab"},
        {"lengths that differ", {ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc"}, C, K::Failed},
        {"chunked beats length",
         {ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n0\r\n\r\n"}, S, K::Stored, 5,
         true, "abcde"},
        {"chunked in one block", {chunked + "4\r\nabcd\r\n5\r\nefghi\r\n0\r\n\r\n"}, S, K::Stored, 9, true, "abcdefghi"},
        {"chunked split", {chunked + "4\r", "\nab", "cd\r\n5\r\nefghi\r", "\n0\r\n\r\n"}, S, K::Stored, 9, true,
         "abcdefghi"},
        {"chunked empty", {chunked + "0\r\n\r\n"}, S, K::Stored, 0, false, ""},
        {"chunked cut mid-chunk", {chunked + "9\r\nabc"}, C, K::Failed},
        {"chunked without its last chunk", {chunked + "3\r\nabc\r\n"}, C, K::Failed},
        {"chunked silent before its last chunk", {chunked + "3\r\nabc\r\n"}, S, K::Failed},
        {"chunked framing broken", {chunked + "3\r\nabcX\r\n0\r\n\r\n"}, C, K::Failed},
        {"until close", {"HTTP/1.0 200 OK\r\n\r\nab", "cd", big}, C, K::Stored, 5004, true, "abcd" + big},
        {"until close, empty", {"HTTP/1.0 200 OK\r\n\r\n"}, C, K::Stored, 0, true, ""},
        {"until close ended by reset", {"HTTP/1.0 200 OK\r\n\r\nab", "cd"}, R, K::Failed},
        {"until close ended by silence", {"HTTP/1.0 200 OK\r\n\r\nab", "cd"}, S, K::Failed},
        {"unknown transfer coding", {ok + "Transfer-Encoding: gzip\r\n\r\nxyz"}, C, K::Failed},
        {"interim response first", {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Hints\r\nLink: x\r\n\r\n" + ok +
                                    "Content-Length: 2\r\n\r\nxy"}, S, K::Stored, 2, true, "xy"},
        {"404", {"HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\nnope"}, C, K::Failed},
        {"201", {"HTTP/1.1 201 Created\r\nContent-Length: 4\r\n\r\nmade"}, C, K::Failed},
        {"status 2000", {"HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\nxy"}, C, K::Failed},
        {"status XXXX 200", {"XXXX 200 OK\r\nContent-Length: 2\r\n\r\nxy"}, C, K::Failed},
        {"redirect without Location", {"HTTP/1.1 302 Found\r\nContent-Length: 4\r\n\r\nmove"}, C, K::Failed},
        {"silence", {}, S, K::Failed},
        {"head in pieces", {ok + "Conte", "nt-Length: 2\r", "\n\r", "\nxy"}, S, K::Stored, 2, true, "xy"},
        {"head with LF only", {"HTTP/1.1 200 OK\nContent-Length: 2\n\nxy"}, S, K::Stored, 2, true, "xy"},
        {"head never ends", {ok + "A: b\r\n"}, S, K::Failed},
        {"head cut by close", {ok + "A: b\r\n"}, C, K::Failed},
        {"head ends at close", {"HTTP/1.1 200 OK\r\r"}, C, K::Stored, 0, true, ""},
        {"head too long", {ok + std::string(70000, 'h') + "\r\n\r\nbody"}, C, K::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer;
        peer.replies = c.replies;
        peer.ending = c.ending;
        MemorySink sink;
        Exchange e = fetch(transportOf(peer), splitUrl("http://h:81/f?q#x"), {}, sinkOf(sink), fixedClock, kLimits);
        EXPECT_EQ(e.kind, c.kind);
        EXPECT_EQ(peer.sent, "GET /f?q HTTP/1.1\r\nAccept: */*\r\nHost: h:81\r\nConnection: close\r\n\r\n");
        // The head is read in small receives, the body in large ones.
        ASSERT_FALSE(peer.capacities.empty());
        EXPECT_EQ(peer.capacities[0], kReceiveBlock);
        for (size_t capacity : peer.capacities) EXPECT_LE(capacity, kBodyBlock);
        if (c.kind != K::Stored) continue;
        EXPECT_EQ(e.count, c.count);
        EXPECT_EQ(e.created, c.created);
        EXPECT_EQ(sink.data, c.body);
    }
}

TEST(HttpFetch, SendAndSinkFailures) {
    ScriptedPeer peer;
    peer.replies = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nab"};
    MemorySink sink;
    sink.canCreate = false;
    EXPECT_EQ(fetch(transportOf(peer), splitUrl("http://h/"), {}, sinkOf(sink), fixedClock, kLimits).kind,
              Exchange::Kind::Failed);

    ScriptedPeer deaf;
    deaf.sendFails = true;
    deaf.replies = {"HTTP/1.1 200 OK\r\n\r\nab"};
    MemorySink unused;
    EXPECT_EQ(fetch(transportOf(deaf), splitUrl("http://h/"), {}, sinkOf(unused), fixedClock, kLimits).kind,
              Exchange::Kind::Failed);
    EXPECT_FALSE(unused.created);
}

namespace {

uint64_t g_now = 0;
uint64_t steppingClock() { return g_now += 4000; }  // four seconds pass at every look

}  // namespace

TEST(HttpFetch, HeadAndChunkSizeLinesHaveTenSecondsInAll) {
    // A byte at a time: each receive brings something, but after ten seconds
    // of the clock the line is given up and the download fails.
    ScriptedPeer peer;
    peer.replies = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", "1", "1", "1", "1", "1", "1",
                    "1", "1", "\r\n" + std::string(0x111111, 'z') + "\r\n0\r\n\r\n"};
    MemorySink sink;
    EXPECT_EQ(fetch(transportOf(peer), splitUrl("http://h/"), {}, sinkOf(sink), steppingClock, kLimits).kind,
              Exchange::Kind::Failed);
    EXPECT_GT(peer.replies.size(), 1u);  // it stopped listening early

    for (const bool slow : {true, false}) {
        SCOPED_TRACE(slow);
        ScriptedPeer head;
        head.replies = {"HTTP/1.1 200 OK\r\n", "X", "-", "S", "l", "o", "w", ":", " ", "1", "\r\nContent-Length: 4\r\n\r\nbody"};
        if (!slow) head.replies.erase(head.replies.begin() + 2, head.replies.end() - 1);
        MemorySink out;
        Exchange e = fetch(transportOf(head), splitUrl("http://h/"), {}, sinkOf(out), steppingClock, kLimits);
        EXPECT_EQ(e.kind, slow ? Exchange::Kind::Failed : Exchange::Kind::Stored);
        EXPECT_EQ(out.created, !slow);
    }
}

namespace {

// A peer that generates a response of any length without holding it: the
// head, then chunks of chunkSize bytes (or, with chunkSize 0, plain body
// bytes) up to bodySize; each receive fills up to its capacity. Body bytes
// are left as they are in the buffer, only the framing is written.
struct EndlessPeer {
    std::string head;
    uint64_t bodySize = 0;
    uint64_t chunkSize = 0;
    uint64_t sentBody = 0;
    size_t headPos = 0;
    std::string pending;  // framing bytes not yet handed out
    uint64_t dataLeft = 0;  // data bytes of the current chunk
    bool finished = false;
};

size_t endlessReceive(EndlessPeer* p, char* into, size_t capacity, bool& closed) {
    size_t n = 0;
    while (n < capacity) {
        if (p->headPos < p->head.size()) {
            size_t k = std::min(capacity - n, p->head.size() - p->headPos);
            std::memcpy(into + n, p->head.data() + p->headPos, k);
            p->headPos += k;
            n += k;
        } else if (!p->pending.empty()) {
            size_t k = std::min(capacity - n, p->pending.size());
            std::memcpy(into + n, p->pending.data(), k);
            p->pending.erase(0, k);
            n += k;
        } else if (p->dataLeft > 0) {
            size_t k = static_cast<size_t>(std::min<uint64_t>(capacity - n, p->dataLeft));
            p->dataLeft -= k;
            p->sentBody += k;
            n += k;
            if (p->dataLeft == 0 && p->chunkSize) p->pending = "\r\n";
        } else if (p->finished) {
            break;
        } else if (p->chunkSize == 0) {
            p->dataLeft = p->bodySize;
            p->finished = true;
        } else {
            uint64_t size = std::min(p->chunkSize, p->bodySize - p->sentBody);
            char line[32];
            std::snprintf(line, sizeof line, "%llx\r\n", static_cast<unsigned long long>(size));
            p->pending = line;
            p->dataLeft = size;
            if (size == 0) {
                p->pending += "\r\n";
                p->finished = true;
            }
        }
    }
    if (n == 0) closed = true;
    return n;
}

}  // namespace

TEST(HttpFetch, BodiesBeyondFourGiBCountInSixtyFourBits) {
    const uint64_t size = (uint64_t{9} << 29) + 12345;  // 4.5 GiB and a bit
    for (const uint64_t chunk : {uint64_t{0}, uint64_t{1} << 20, uint64_t{0xFFFFFFFF} + 7}) {
        SCOPED_TRACE(chunk);
        EndlessPeer peer;
        peer.head = chunk ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          : "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
        peer.bodySize = size;
        peer.chunkSize = chunk;
        uint64_t stored = 0;
        ByteTransport t;
        t.sendAll = [](const char*, size_t, unsigned) { return true; };
        t.receive = [&peer](char* into, size_t capacity, unsigned, bool& closed) {
            return endlessReceive(&peer, into, capacity, closed);
        };
        BodySink sink;
        sink.create = [] { return true; };
        sink.write = [&stored](const char*, size_t size) {
            stored += size;
            return true;
        };
        Exchange e = fetch(t, splitUrl("http://h/"), {}, sink, fixedClock, kLimits);
        EXPECT_EQ(e.kind, Exchange::Kind::Stored);
        EXPECT_EQ(e.count, size);
        EXPECT_EQ(stored, size);
    }
}

namespace {

// Servers by "host:port" ("s:" first for https), each with the replies of
// its successive connections; the connector records every URL it opens
// and the request each connection was sent.
struct ScriptedNet {
    std::map<std::string, std::deque<std::string>> replies;
    std::deque<ScriptedPeer> connections;
    std::vector<std::string> opened;
    bool open = false;
};

bool netOpen(ScriptedNet* n, const UrlParts& url, ByteTransport& transport) {
    EXPECT_FALSE(n->open);
    n->opened.push_back(urlText(url));
    auto it = n->replies.find((url.secure ? "s:" : "") + url.host + ":" + std::to_string(url.port));
    if (it == n->replies.end() || it->second.empty()) return false;
    ScriptedPeer& peer = n->connections.emplace_back();
    peer.replies = {it->second.front()};
    it->second.pop_front();
    n->open = true;
    transport = transportOf(peer);
    return true;
}

// proxyName, when given, is the proxy every connection goes through:
// forwarded for http, tunnelled for https.
Connector connectorOf(ScriptedNet& net, std::string proxyName = {}) {
    return Connector{[&net, proxyName](const UrlParts& url, ByteTransport& transport, RequestVia& via) {
                         via.proxy = !proxyName.empty() && !url.secure;
                         via.proxyName = proxyName;
                         return netOpen(&net, url, transport);
                     },
                     [&net] { net.open = false; }};
}

std::string redirect(int status, const std::string& location) {
    return "HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation: " + location +
           "\r\nContent-Length: 9\r\n\r\nredirect!";
}

}  // namespace

TEST(HttpDownload, FollowsRedirects) {
    struct Case {
        const char* name;
        std::map<std::string, std::deque<std::string>> replies;
        std::string url;
        std::optional<uint64_t> count;
        std::vector<std::string> opened;
    };
    const std::string body = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nfile";
    const Case cases[] = {
        {"301 to another server", {{"a:80", {redirect(301, "http://b:81/x/y?z#frag")}}, {"b:81", {body}}},
         "http://a/start", 4, {"http://a/start", "http://b:81/x/y?z"}},
        {"302 relative, same server", {{"a:80", {redirect(302, "../c d?e"), body}}}, "http://a/1/2/3", 4,
         {"http://a/1/2/3", "http://a/1/c%20d?e"}},
        {"303, then 307 to https",
         {{"a:80", {redirect(303, "/b"), redirect(307, "https://a:8443/c")}}, {"s:a:8443", {body}}}, "http://a/p", 4,
         {"http://a/p", "http://a/b", "https://a:8443/c"}},
        {"https to https", {{"s:a:443", {redirect(307, "//b/q")}}, {"s:b:443", {body}}}, "https://a/p", 4,
         {"https://a/p", "https://b/q"}},
        {"http to https", {{"a:80", {redirect(308, "https://a/p")}}, {"s:a:443", {body}}}, "http://a/p", 4,
         {"http://a/p", "https://a/p"}},
        {"https to http refused", {{"s:a:443", {redirect(303, "http://a/p")}}, {"a:80", {body}}}, "https://a/p",
         std::nullopt, {"https://a/p"}},
        {"other scheme refused", {{"a:80", {redirect(301, "ftp://a/p")}}}, "http://a/p", std::nullopt, {"http://a/p"}},
        {"bad port refused", {{"a:80", {redirect(301, "http://a:99999/p")}}}, "http://a/p", std::nullopt,
         {"http://a/p"}},
        {"redirect to a 404", {{"a:80", {redirect(302, "/gone"), "HTTP/1.1 404 No\r\n\r\n"}}}, "http://a/p",
         std::nullopt, {"http://a/p", "http://a/gone"}},
        {"no server", {}, "http://a/p", std::nullopt, {"http://a/p"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedNet net;
        net.replies = c.replies;
        MemorySink sink;
        bool created = false;
        const Connector connector = connectorOf(net);
        std::optional<uint64_t> count = download(c.url, connector, sinkOf(sink), fixedClock, kLimits, &created);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(net.opened, c.opened);
        EXPECT_FALSE(net.open);
        // Only the final response's body is ever stored.
        EXPECT_EQ(sink.data, c.count ? "file" : "");
        EXPECT_EQ(created, c.count.has_value());
        // Each hop sent its own exact request.
        for (size_t i = 0; i < net.connections.size(); ++i) {
            const UrlParts u = splitUrl(c.opened[i]);
            EXPECT_EQ(net.connections[i].sent, buildRequest(u));
        }
    }
}

TEST(HttpDownload, TenRedirectsAtMost) {
    for (const int hops : {10, 11}) {
        SCOPED_TRACE(hops);
        ScriptedNet net;
        for (int i = 0; i < hops; ++i)
            net.replies["h" + std::to_string(i) + ":80"] = {redirect(302, "http://h" + std::to_string(i + 1) + "/")};
        net.replies["h" + std::to_string(hops) + ":80"] = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
        MemorySink sink;
        const Connector connector = connectorOf(net);
        std::optional<uint64_t> count = download("http://h0/", connector, sinkOf(sink), fixedClock, kLimits);
        EXPECT_EQ(count, hops == 10 ? std::optional<uint64_t>(2) : std::nullopt);
        EXPECT_EQ(net.opened.size(), 11u);
    }
    // A URL refused before any connection.
    ScriptedNet net;
    MemorySink sink;
    const Connector connector = connectorOf(net);
    EXPECT_EQ(download("ftp://h/", connector, sinkOf(sink), fixedClock, kLimits), std::nullopt);
    EXPECT_TRUE(net.opened.empty());
}

TEST(HttpDownload, TheLimitsAreTheCallersAndTheReasonsSayThem) {
    NetworkLimits limits;
    limits.waitMs = 1500;
    limits.maxHead = 4096;
    limits.maxRedirects = 2;
    struct Case {
        std::vector<std::string> replies;
        ClockMs clock;
        const char* reason;
    };
    const Case cases[] = {
        {{}, fixedClock, "no reply within 1500 ms"},
        {{"HTTP/1.1 200 OK\r\n", "X-Slow: 1"}, steppingClock, "the reply's head took more than 1500 ms"},
        {{"HTTP/1.1 200 OK\r\nX: " + std::string(5000, 'x')}, fixedClock, "the reply's head is longer than 4 KiB"},
        {{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab"}, fixedClock,
         "the body was cut short after 2 bytes (the connection closed, broke or went silent for 1500 ms)"},
        {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "1", "0"}, steppingClock,
         "a chunk-size line took more than 1500 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ScriptedPeer peer;
        peer.replies.assign(c.replies.begin(), c.replies.end());
        peer.ending = Ending::Silence;
        MemorySink sink;
        const Exchange e = fetch(transportOf(peer), splitUrl("http://h/"), {}, sinkOf(sink), c.clock, limits);
        EXPECT_EQ(e.failure.what, c.reason);
        for (unsigned wait : peer.waits) EXPECT_EQ(wait, 1500u);
    }

    ScriptedNet net;
    for (int i = 0; i < 3; ++i)
        net.replies["h" + std::to_string(i) + ":80"] = {redirect(302, "http://h" + std::to_string(i + 1) + "/")};
    MemorySink sink;
    Failure why;
    EXPECT_EQ(download("http://h0/", connectorOf(net), sinkOf(sink), fixedClock, limits, nullptr, &why), std::nullopt);
    EXPECT_EQ(why.what, "more than 2 redirects, the last from http://h2/");
    EXPECT_EQ(waitText(10000), "10 s");  // the default, as the README gives it
}

// What the reasons say: the URL as given without its password, whatever
// it came from; the Location of a refused redirect; the proxy when the
// connection went through one.
TEST(HttpDownload, ReasonsNameUrlsWithoutPasswordsAndSayWhoAnswered) {
    struct Case {
        const char* name;
        std::map<std::string, std::deque<std::string>> replies;
        std::string url;
        std::string proxy;  // the proxy every connection goes through, if any
        std::string reason;
        Outcome outcome = Outcome::Network;
    };
    const std::string notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    const Case cases[] = {
        {"status", {{"a:80", {notFound}}}, "http://alice:S3cret@a/file.zip", "",
         "HTTP status 404 from http://alice:***@a/file.zip"},
        {"cut body", {{"a:80", {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nab"}}}, "http://u:pw@a/f", "",
         "the body was cut short after 2 bytes (the connection closed, broke or went silent for 10 s) from "
         "http://u:***@a/f"},
        {"refused URL", {}, "ftp://alice:S3cret@a/x", "",
         "\"ftp://alice:***@a/x\" is no http:// or https:// URL this program can fetch", Outcome::Usage},
        {"refused URL without a scheme", {}, "alice:S3cret@a/x", "",
         "\"alice:***@a/x\" is no http:// or https:// URL this program can fetch", Outcome::Usage},
        {"redirect to another scheme", {{"a:80", {redirect(301, "ftp://bob:Hunter2@x/y")}}}, "http://a/p", "",
         "refused the redirect to \"ftp://bob:***@x/y\" from http://a/p (only http:// and https:// are followed)"},
        {"redirect from https to http", {{"s:a:443", {redirect(302, "http://bob:Hunter2@a/p")}}}, "https://a/p", "",
         "refused the redirect from https to http: \"http://bob:***@a/p\" from https://a/p"},
        {"status after a redirect", {{"a:80", {redirect(302, "http://bob:Hunter2@b/q")}}, {"b:80", {notFound}}},
         "http://a/p", "", "HTTP status 404 from http://bob:***@b/q"},
        {"redirect with bytes beyond ASCII", {{"a:80", {redirect(302, "/d\xC3\xBC"), notFound}}}, "http://a/p", "",
         "HTTP status 404 from http://a/d%C3%BC"},
        {"407 of a forwarding proxy", {{"a:80", {"HTTP/1.1 407 Who\r\nContent-Length: 0\r\n\r\n"}}}, "http://a/p",
         "127.0.0.1:3128", "the proxy 127.0.0.1:3128 answered 407 (it asks for credentials) for http://a/p"},
        {"status through a forwarding proxy", {{"a:80", {"HTTP/1.1 503 Busy\r\n\r\n"}}}, "http://a/p", "[::1]:3128",
         "HTTP status 503 from http://a/p through the proxy [::1]:3128"},
        {"status through a tunnel", {{"s:a:443", {notFound}}}, "https://a/p", "127.0.0.1:3128",
         "HTTP status 404 from https://a/p through the proxy 127.0.0.1:3128"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedNet net;
        net.replies = c.replies;
        MemorySink sink;
        Failure why;
        const Connector connector = connectorOf(net, c.proxy);
        EXPECT_EQ(download(c.url, connector, sinkOf(sink), fixedClock, kLimits, nullptr, &why), std::nullopt);
        EXPECT_EQ(why.what, c.reason);
        EXPECT_EQ(why.outcome, c.outcome);
    }
}

TEST(HttpProxy, TunnelReasonsNameTheProxyAndWhatItAnswered) {
    const struct {
        std::vector<std::string> replies;
        const char* url;
        const char* reason;
    } cases[] = {
        {{"HTTP/1.1 503 Service Unavailable\r\n\r\n"}, "https://h:8443/x", "the proxy p:3128 answered 503 to CONNECT h:8443"},
        {{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 407 Auth\r\n\r\n"}, "https://[::1]/x",
         "the proxy p:3128 answered 407 to CONNECT [::1]:443"},
        {{}, "https://h/x", "no reply (the connection closed) from the proxy p:3128 (asked for a tunnel to h:443)"},
        {{"HTTP/1.1 200 OK\r\n\r\nearly"}, "https://h/x", "an invalid reply from the proxy p:3128 (asked for a tunnel to h:443)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        ScriptedPeer proxy;
        proxy.replies.assign(c.replies.begin(), c.replies.end());
        proxy.ending = Ending::Close;
        batkit::Failure why;
        EXPECT_FALSE(openTunnel(transportOf(proxy), splitUrl(c.url), "p:3128", "", fixedClock, kLimits, &why));
        EXPECT_EQ(why.what, c.reason);
        EXPECT_EQ(why.outcome, batkit::Outcome::Network);
    }
}

TEST(Download, Sha256DigestText) {
    const std::string hex = "00ff10AbCdEf0123456789abcdef0123456789ABCDEF0123456789abcdef0123";
    const auto digest = batkit::network::parseSha256Digest(hex);
    ASSERT_TRUE(digest);
    EXPECT_EQ((*digest)[0], 0x00);
    EXPECT_EQ((*digest)[1], 0xFF);
    EXPECT_EQ((*digest)[3], 0xAB);
    EXPECT_EQ((*digest)[31], 0x23);
    for (const std::string& bad : {std::string(), hex.substr(1), hex + "0", "g" + hex.substr(1), " " + hex.substr(1),
                                   hex.substr(0, 63) + "\n", hex.substr(0, 62) + "\t23", std::string(64, ' ')})
        EXPECT_FALSE(batkit::network::parseSha256Digest(bad)) << bad;
    // The form in pairs separated by spaces, and spaces anywhere else.
    std::string pairs;
    for (size_t i = 0; i < hex.size(); i += 2) pairs += (i ? " " : "") + hex.substr(i, 2);
    EXPECT_EQ(batkit::network::parseSha256Digest(pairs), digest);
    EXPECT_EQ(batkit::network::parseSha256Digest("  " + hex.substr(0, 5) + " " + hex.substr(5) + " "), digest);
}

TEST(HttpProxy, RequestsToAProxyAndItsTunnel) {
    RequestVia via;
    via.proxy = true;
    EXPECT_EQ(buildRequest(splitUrl("http://u:p@H:8080/a?b#c"), via),
              "GET http://H:8080/a?b HTTP/1.1\r\nAccept: */*\r\nHost: H:8080\r\nConnection: close\r\n\r\n");
    via.proxyAuthorization = basicAuthorization("Aladdin:open sesame");
    EXPECT_EQ(via.proxyAuthorization, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(buildRequest(splitUrl("http://[::1]/x"), via),
              "GET http://[::1]/x HTTP/1.1\r\nAccept: */*\r\nHost: [::1]\r\n"
              "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\nConnection: close\r\n\r\n");
    // The origin never sees the credentials: a request not sent to a proxy carries none.
    via.proxy = false;
    EXPECT_EQ(buildRequest(splitUrl("http://h/x"), via).find("Proxy-"), std::string::npos);
    EXPECT_EQ(buildConnectRequest(splitUrl("https://h/x"), ""), "CONNECT h:443 HTTP/1.1\r\nHost: h:443\r\n\r\n");
    EXPECT_EQ(buildConnectRequest(splitUrl("https://[::1]:8443/x"), "Basic eDp5"),
              "CONNECT [::1]:8443 HTTP/1.1\r\nHost: [::1]:8443\r\nProxy-Authorization: Basic eDp5\r\n\r\n");
    // Credentials longer than one Base64 line stay on one line.
    const std::string longValue = basicAuthorization(std::string(100, 'u') + ":" + std::string(100, 'p'));
    EXPECT_EQ(longValue.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(longValue.size(), 6u + 4 * ((201 + 2) / 3));
}

TEST(HttpProxy, TunnelOpensOnlyOnA2xxHeadWithNothingAfterIt) {
    struct Case {
        std::vector<std::string> replies;
        Ending ending;
        bool open;
    };
    const Case cases[] = {
        {{"HTTP/1.1 200 Connection established\r\n\r\n"}, Ending::Silence, true},
        {{"HTTP/1.0 200 OK\r\nProxy-Agent: x\r\n", "\r\n"}, Ending::Silence, true},  // the head in pieces
        {{"HTTP/1.1 204 No Content\r\n\r\n"}, Ending::Silence, true},
        // Interim answers before the 2xx are skipped, as in any response.
        {{"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n"}, Ending::Silence, true},
        {{"HTTP/1.1 102 Processing\r\n\r\n", "HTTP/1.1 103 Hints\r\nLink: x\r\n\r\n", "HTTP/1.1 200 OK\r\n\r\n"},
         Ending::Silence, true},
        {{"HTTP/1.1 100 Continue\r\n\r\n"}, Ending::Silence, false},
        {{"HTTP/1.1 101 Switching Protocols\r\n\r\n"}, Ending::Silence, false},
        {{"HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n"}, Ending::Silence, false},
        {{"HTTP/1.1 403 Forbidden\r\n\r\n"}, Ending::Close, false},
        {{"HTTP/1.1 502 Bad Gateway\r\n\r\n"}, Ending::Close, false},
        {{"HTTP/1.1 302 Found\r\nLocation: http://x/\r\n\r\n"}, Ending::Close, false},
        {{"HTTP/1.1 200 OK\r\n\r\nextra"}, Ending::Silence, false},  // bytes before the client spoke
        {{"HTTP/1.1 200 OK\r\n\r\n"}, Ending::Close, true},           // the close shows up in the handshake
        {{"HTTP/1.1 200 OK\r\n"}, Ending::Close, false},             // closed inside the head
        {{}, Ending::Close, false},
        {{}, Ending::Silence, false},
        {{"SSH-2.0-OpenSSH\r\n\r\n"}, Ending::Silence, false},
        {{"HTTP/1.1 200 OK\r\n" + std::string(70000, 'x')}, Ending::Silence, false},  // too long a head
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replies.empty() ? std::string("(nothing)") : c.replies[0].substr(0, 40));
        ScriptedPeer proxy;
        proxy.replies.assign(c.replies.begin(), c.replies.end());
        proxy.ending = c.ending;
        EXPECT_EQ(openTunnel(transportOf(proxy), splitUrl("https://h:8443/x"), "p:3128", "Basic eDp5", fixedClock,
                             kLimits),
                  c.open);
        EXPECT_EQ(proxy.sent, "CONNECT h:8443 HTTP/1.1\r\nHost: h:8443\r\nProxy-Authorization: Basic eDp5\r\n\r\n");
    }
    ScriptedPeer refusing;
    refusing.sendFails = true;
    EXPECT_FALSE(openTunnel(transportOf(refusing), splitUrl("https://h/"), "p:3128", "", fixedClock, kLimits));
}
