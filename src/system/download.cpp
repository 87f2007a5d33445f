#include "system/download.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace batkit::system {

namespace {

struct Session {
    const ByteTransport& transport;
    const BodySink& sink;
    std::vector<char> block;
    uint64_t written = 0;
    bool created = false;

    // One receive into the block; 0 for nothing, closed telling whether the
    // peer ended the stream in order.
    size_t receive(size_t capacity, bool& closed) {
        if (block.size() < capacity) block.resize(capacity);
        closed = false;
        return transport.receive(block.data(), capacity, kNetworkWaitMs, closed);
    }
    bool create() {
        created = sink.create();
        return created;
    }
    bool store(std::string_view bytes) {
        if (bytes.empty()) return true;
        if (!sink.write(bytes.data(), bytes.size())) return false;
        written += bytes.size();
        return true;
    }
    Exchange stored() const {
        Exchange e;
        e.kind = Exchange::Kind::Stored;
        e.count = written;
        e.created = created;
        return e;
    }
};

Exchange failed() { return Exchange{}; }

Exchange storeLength(Session& s, std::string_view leftover, uint64_t length) {
    if (!s.create()) return failed();
    uint64_t remaining = length;
    const size_t first = static_cast<size_t>(std::min<uint64_t>(leftover.size(), remaining));
    if (!s.store(leftover.substr(0, first))) return failed();
    remaining -= first;
    while (remaining > 0) {
        bool closed = false;
        const size_t got = s.receive(static_cast<size_t>(std::min<uint64_t>(remaining, kBodyBlock)), closed);
        if (got == 0) return failed();  // closed, broken or silent before the end
        if (!s.store(std::string_view(s.block.data(), got))) return failed();
        remaining -= got;
    }
    return s.stored();
}

Exchange storeUntilClose(Session& s, std::string_view leftover) {
    if (!s.create() || !s.store(leftover)) return failed();
    for (;;) {
        bool closed = false;
        const size_t got = s.receive(kBodyBlock, closed);
        if (got == 0) return closed ? s.stored() : failed();
        if (!s.store(std::string_view(s.block.data(), got))) return failed();
    }
}

Exchange storeChunked(Session& s, std::string_view leftover, ClockMs clock) {
    ChunkDecoder decoder;
    auto feed = [&](std::string_view input) {
        while (!input.empty() && decoder.state != ChunkDecoder::State::Done &&
               decoder.state != ChunkDecoder::State::Failed) {
            std::string_view data;
            input.remove_prefix(chunkStep(decoder, input, data));
            if (decoder.bodyStarted && !s.created && !s.create()) return false;
            if (!s.store(data)) return false;
        }
        return true;
    };
    if (!feed(leftover)) return failed();
    uint64_t timedLine = UINT64_MAX;
    uint64_t lineStart = 0;
    for (;;) {
        if (decoder.state == ChunkDecoder::State::Done) return s.stored();
        if (decoder.state == ChunkDecoder::State::Failed) return failed();
        if (decoder.state == ChunkDecoder::State::SizeLine) {
            // One chunk-size line gets ten seconds in all, however it trickles in.
            const uint64_t now = clock();
            if (decoder.linesRead != timedLine) {
                timedLine = decoder.linesRead;
                lineStart = now;
            } else if (now - lineStart > kNetworkWaitMs) {
                return failed();
            }
        }
        bool closed = false;
        const size_t got = s.receive(kBodyBlock, closed);
        if (got == 0 || !feed(std::string_view(s.block.data(), got))) return failed();
    }
}

bool interim(int status) { return status >= 100 && status <= 199 && status != 101; }

}  // namespace

Exchange fetch(const ByteTransport& transport, const UrlParts& url, const RequestVia& via, const BodySink& sink,
               ClockMs clock) {
    const std::string request = buildRequest(url, via);
    if (!transport.sendAll(request.data(), request.size(), kNetworkWaitMs)) return failed();

    // The head is read on, block by block, until its empty line arrives;
    // after its first bytes it gets ten seconds in all, however it trickles.
    std::vector<char> head(kReceiveBlock);
    bool closed = false;
    size_t have = transport.receive(head.data(), kReceiveBlock, kNetworkWaitMs, closed);
    if (have == 0) return failed();
    const uint64_t headStart = clock();
    size_t start = 0;  // where the current head begins (after interim 1xx heads)
    ResponseHead parsed;
    bool atEnd = false;
    for (;;) {
        parsed = parseResponseHead(std::string_view(head.data() + start, have - start), atEnd);
        if (parsed.state == ResponseHead::State::Invalid) return failed();
        // Statuses that are neither success nor redirect need no more bytes.
        if (parsed.status != 0 && parsed.status != 200 && !isRedirectStatus(parsed.status) &&
            !interim(parsed.status))
            return failed();
        if (parsed.state == ResponseHead::State::Complete) {
            if (!interim(parsed.status)) break;
            start += parsed.bodyStart;  // an interim response: the real one follows
            continue;
        }
        if (atEnd || have >= kMaxHead || clock() - headStart > kNetworkWaitMs) return failed();
        const size_t room = std::min(kReceiveBlock, kMaxHead - have);
        if (head.size() < have + room) head.resize(have + room);
        closed = false;
        const size_t got = transport.receive(head.data() + have, room, kNetworkWaitMs, closed);
        if (got == 0) {
            if (!closed) return failed();
            atEnd = true;  // a CR at the very end now ends its line
        }
        have += got;
    }

    if (isRedirectStatus(parsed.status)) {
        if (!parsed.location || parsed.location->empty()) return failed();
        Exchange e;
        e.kind = Exchange::Kind::Redirect;
        e.location = *parsed.location;
        return e;
    }
    const std::string_view leftover(head.data() + start + parsed.bodyStart, have - start - parsed.bodyStart);
    Session session{transport, sink, {}, 0, false};
    if (parsed.chunked) return storeChunked(session, leftover, clock);
    if (parsed.contentLength) return storeLength(session, leftover, *parsed.contentLength);
    if (atEnd) return storeLength(session, leftover, leftover.size());  // the peer closed right after the head
    return storeUntilClose(session, leftover);
}

std::optional<uint64_t> download(std::string_view url, const Connector& connector, const BodySink& sink,
                                 ClockMs clock, bool* created) {
    UrlParts current = splitUrl(url);
    if (!current.valid) return std::nullopt;
    for (int hop = 0;; ++hop) {
        ByteTransport transport;
        RequestVia via;
        if (!connector.open(current, transport, via)) return std::nullopt;
        const Exchange e = fetch(transport, current, via, sink, clock);
        connector.close();
        if (e.kind == Exchange::Kind::Stored) {
            if (created) *created = e.created;
            return e.count;
        }
        if (e.kind == Exchange::Kind::Failed || hop == kMaxRedirects) return std::nullopt;
        UrlParts next = splitUrl(resolveLocation(current, e.location));
        if (!next.valid || (current.secure && !next.secure)) return std::nullopt;
        current = std::move(next);
    }
}

bool openTunnel(const ByteTransport& transport, const UrlParts& url, std::string_view proxyAuthorization,
                ClockMs clock) {
    const std::string request = buildConnectRequest(url, proxyAuthorization);
    if (!transport.sendAll(request.data(), request.size(), kNetworkWaitMs)) return false;
    std::vector<char> head;
    uint64_t headStart = 0;
    bool atEnd = false;
    for (;;) {
        const size_t have = head.size();
        if (have >= kMaxHead || (have > 0 && clock() - headStart > kNetworkWaitMs)) return false;
        head.resize(have + std::min(kReceiveBlock, kMaxHead - have));
        bool closed = false;
        const size_t got = transport.receive(head.data() + have, head.size() - have, kNetworkWaitMs, closed);
        head.resize(have + got);
        if (got == 0) {
            if (!closed || have == 0) return false;
            atEnd = true;
        }
        if (have == 0) headStart = clock();
        const ResponseHead parsed = parseResponseHead(std::string_view(head.data(), head.size()), atEnd);
        if (parsed.state == ResponseHead::State::Invalid) return false;
        if (parsed.status != 0 && (parsed.status < 200 || parsed.status > 299)) return false;
        if (parsed.state == ResponseHead::State::Complete) return parsed.bodyStart == head.size() && !atEnd;
        if (atEnd) return false;
    }
}

std::optional<Sha256Digest> parseSha256Digest(std::string_view hex) {
    if (hex.size() != 64) return std::nullopt;
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Sha256Digest digest{};
    for (size_t i = 0; i < 32; ++i) {
        const int hi = value(hex[2 * i]), lo = value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        digest[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return digest;
}

}  // namespace batkit::system
