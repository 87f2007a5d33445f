// The HTTP client's readers on arbitrary bytes: the URL split, request text
// and redirect targets (the first two lines of the input: a URL and a
// Location value), the status line and response head, the chunk decoder
// under every split of its input, and the whole download, redirects
// included, against the input as the servers' byte stream. A URL that
// passes the split can never put a control byte, a line end or a fragment
// into the request; the body stored is never longer than what the stream
// delivered; and every run ends (the scripted clock moves on with each
// receive).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "network/download.h"
#include "network/http.h"

using namespace batkit::network;

namespace {

struct Script {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    size_t delivered = 0;
    size_t stored = 0;
    bool created = false;
    int opens = 0;
    bool open = false;
};

uint64_t g_now = 0;

uint64_t clock() { return g_now += 50; }

size_t receive(Script& s, char* into, size_t capacity, bool& closed) {
    g_now += 100;
    if (s.pos >= s.size) {
        closed = s.size % 2 == 0;  // the stream's length decides: an orderly close or silence
        return 0;
    }
    // Each receive takes a piece whose length the stream itself chooses.
    size_t want = 1 + s.data[s.pos] % 97;
    ++s.pos;
    if (want > s.size - s.pos) want = s.size - s.pos;
    if (want > capacity) want = capacity;
    std::memcpy(into, s.data + s.pos, want);
    s.pos += want;
    s.delivered += want;
    return want;
}

BodySink sinkOf(Script& s) {
    BodySink sink;
    sink.create = [&s] {
        if (s.created) std::abort();  // once per download
        s.created = true;
        return true;
    };
    sink.write = [&s](const char*, size_t n) {
        if (!s.created) std::abort();
        s.stored += n;
        return true;
    };
    return sink;
}

// Every connection continues the same stream.
Connector connectorOf(Script& s) {
    Connector connector;
    connector.open = [&s](const UrlParts& url, ByteTransport& transport, RequestVia&) {
        if (s.open || !url.valid) std::abort();
        s.open = true;
        ++s.opens;
        transport.sendAll = [](const char*, size_t, unsigned) { return true; };
        transport.receive = [&s](char* into, size_t capacity, unsigned, bool& closed) {
            return receive(s, into, capacity, closed);
        };
        return true;
    };
    connector.close = [&s] { s.open = false; };
    return connector;
}

bool hostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_';
}

// What every URL that passed the split must hold.
void checkUrl(const UrlParts& u) {
    if (!u.valid) return;
    if (u.host.empty() || u.port == 0 || u.target.empty() || u.target[0] != '/') std::abort();
    if (u.host.front() == '[') {
        // An IPv6 literal: hex digits, ":" and "." between the brackets, at least one ":".
        if (u.host.size() < 3 || u.host.back() != ']' || u.host.find(':') == std::string::npos) std::abort();
        for (size_t i = 1; i + 1 < u.host.size(); ++i) {
            const char c = u.host[i];
            const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!hex && c != ':' && c != '.') std::abort();
        }
    } else {
        for (char c : u.host)
            if (!hostChar(c)) std::abort();
    }
    for (char c : u.target) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '#') std::abort();
    }
    // The request has its five lines and nothing else.
    const std::string request = buildRequest(u);
    size_t lines = 0;
    for (size_t at = request.find("\r\n"); at != std::string::npos; at = request.find("\r\n", at + 2)) ++lines;
    if (lines != 5 || request.find('\n') != request.find("\r\n") + 1) std::abort();
    if (request.compare(request.size() - 4, 4, "\r\n\r\n") != 0) std::abort();
    // The URL text of the parts splits into the same parts.
    const UrlParts again = splitUrl(urlText(u));
    if (!again.valid || again.host != u.host || again.port != u.port || again.target != u.target ||
        again.secure != u.secure)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // URL, request and a redirect target.
    const size_t firstLf = bytes.find('\n');
    const std::string_view urlText = bytes.substr(0, firstLf);
    const UrlParts url = splitUrl(urlText);
    checkUrl(url);
    if (url.valid && firstLf != std::string_view::npos) {
        const std::string_view rest = bytes.substr(firstLf + 1);
        const UrlParts next = splitUrl(resolveLocation(url, rest.substr(0, rest.find('\n'))));
        checkUrl(next);
    }

    // Status line: a code only for "HTTP/1.x", a space and three digits
    // ending the line or followed by a space.
    const std::string_view firstLine = bytes.substr(0, bytes.find_first_of("\r\n"));
    if (const std::optional<int> status = parseStatusLine(firstLine)) {
        if (*status < 0 || *status > 999 || firstLine.size() < 12 ||
            (firstLine.substr(0, 8) != "HTTP/1.0" && firstLine.substr(0, 8) != "HTTP/1.1") ||
            firstLine.substr(8, 4) != " " + std::string(1, char('0' + *status / 100)) +
                                          char('0' + *status / 10 % 10) + char('0' + *status % 10) ||
            (firstLine.size() > 12 && firstLine[12] != ' '))
            std::abort();
    }

    // Head parser over the whole input, at the end and not.
    for (bool atEnd : {false, true}) {
        const ResponseHead head = parseResponseHead(bytes, atEnd);
        if (head.state == ResponseHead::State::Complete && (head.bodyStart > size || head.status < 0 || head.status > 999))
            std::abort();
    }

    // Chunk decoder over splits chosen by the input.
    ChunkDecoder decoder;
    size_t pos = 0, body = 0, steps = 0;
    while (pos < size && decoder.state != ChunkDecoder::State::Done &&
           decoder.state != ChunkDecoder::State::Failed) {
        const size_t piece = 1 + data[pos] % 13;
        std::string_view input = bytes.substr(pos, piece);
        std::string_view out;
        const size_t used = chunkStep(decoder, input, out);
        if (used > input.size() || out.size() > used) std::abort();
        body += out.size();
        pos += used ? used : 1;
        if (++steps > 4 * size + 16) std::abort();  // no progress
    }
    if (body > size) std::abort();

    // The whole download against the input as the servers' byte stream.
    if (!url.valid) return 0;
    Script script{data, size};
    g_now = 0;
    const Connector connector = connectorOf(script);
    const BodySink sink = sinkOf(script);
    bool created = false;
    const NetworkLimits limits;
    const std::optional<uint64_t> count = download(urlText, connector, sink, clock, limits, &created);
    if (script.open || script.opens > limits.maxRedirects + 1 || script.stored > script.delivered) std::abort();
    if (count && (*count != script.stored || created != script.created)) std::abort();
    if (count && *count > 0 && !created) std::abort();
    return 0;
}
