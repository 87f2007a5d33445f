#include "network/download.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "frontend/reason_text.h"
#include "text/ascii.h"

namespace batkit::network {

namespace {

struct Session {
    const ByteTransport& transport;
    const BodySink& sink;
    const NetworkLimits& limits;
    std::vector<char> block;
    uint64_t written = 0;
    bool created = false;

    // One receive into the block; 0 for nothing, closed telling whether the
    // peer ended the stream in order.
    size_t receive(size_t capacity, bool& closed) {
        if (block.size() < capacity) block.resize(capacity);
        closed = false;
        return transport.receive(block.data(), capacity, limits.waitMs, closed);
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

Exchange failed(Outcome outcome, std::string words) {
    Exchange e;
    e.failure.note(outcome, std::move(words));
    return e;
}

// A body that ended before it was whole: the peer closed or broke the
// connection, or sent nothing for the time limit.
Exchange cut(const Session& s) {
    return failed(Outcome::Network, "the body was cut short after " + std::to_string(s.written) +
                                        " bytes (the connection closed, broke or went silent for " +
                                        waitText(s.limits.waitMs) + ")");
}

Exchange notStored() { return failed(Outcome::Access, "the body could not be stored"); }

Exchange storeLength(Session& s, std::string_view leftover, uint64_t length) {
    if (!s.create()) return notStored();
    uint64_t remaining = length;
    const size_t first = static_cast<size_t>(std::min<uint64_t>(leftover.size(), remaining));
    if (!s.store(leftover.substr(0, first))) return notStored();
    remaining -= first;
    while (remaining > 0) {
        bool closed = false;
        const size_t got = s.receive(static_cast<size_t>(std::min<uint64_t>(remaining, kBodyBlock)), closed);
        if (got == 0) return cut(s);  // closed, broken or silent before the end
        if (!s.store(std::string_view(s.block.data(), got))) return notStored();
        remaining -= got;
    }
    return s.stored();
}

Exchange storeUntilClose(Session& s, std::string_view leftover) {
    if (!s.create() || !s.store(leftover)) return notStored();
    for (;;) {
        bool closed = false;
        const size_t got = s.receive(kBodyBlock, closed);
        if (got == 0) return closed ? s.stored() : cut(s);
        if (!s.store(std::string_view(s.block.data(), got))) return notStored();
    }
}

Exchange storeChunked(Session& s, std::string_view leftover, ClockMs clock) {
    ChunkDecoder decoder;
    bool sinkFailed = false;
    auto feed = [&](std::string_view input) {
        while (!input.empty() && decoder.state != ChunkDecoder::State::Done &&
               decoder.state != ChunkDecoder::State::Failed) {
            std::string_view data;
            input.remove_prefix(chunkStep(decoder, input, data));
            if ((decoder.bodyStarted && !s.created && !s.create()) || !s.store(data)) {
                sinkFailed = true;
                return false;
            }
        }
        return true;
    };
    const auto invalid = [] { return failed(Outcome::Network, "the chunked body is invalid"); };
    if (!feed(leftover)) return notStored();
    uint64_t timedLine = UINT64_MAX;
    uint64_t lineStart = 0;
    for (;;) {
        if (decoder.state == ChunkDecoder::State::Done) return s.stored();
        if (decoder.state == ChunkDecoder::State::Failed) return invalid();
        if (decoder.state == ChunkDecoder::State::SizeLine) {
            // One chunk-size line gets the time limit in all, however it trickles in.
            const uint64_t now = clock();
            if (decoder.linesRead != timedLine) {
                timedLine = decoder.linesRead;
                lineStart = now;
            } else if (now - lineStart > s.limits.waitMs) {
                return failed(Outcome::Network, "a chunk-size line took more than " + waitText(s.limits.waitMs));
            }
        }
        bool closed = false;
        const size_t got = s.receive(kBodyBlock, closed);
        if (got == 0) return cut(s);
        if (!feed(std::string_view(s.block.data(), got))) return sinkFailed ? notStored() : invalid();
    }
}

bool interim(int status) { return status >= 100 && status <= 199 && status != 101; }

// A response head as it arrived, and what came after it.
struct ReceivedHead {
    std::vector<char> bytes;  // bytes[0, have) arrived
    size_t have = 0;
    ResponseHead parsed;  // the final head (Complete)
    size_t bodyAt = 0;    // where the bytes after it begin
    bool atEnd = false;   // the peer ended the stream after the last byte

    std::string_view after() const { return std::string_view(bytes.data() + bodyAt, have - bodyAt); }
};

// Reads a response head block by block until its empty line arrives;
// after its first bytes it gets the time limit in all, however it
// trickles, and at most limits.maxHead bytes. A head whose status wanted refuses fails as
// soon as its status line is complete; an interim (1xx) head that wanted
// takes is skipped and the head after it read. Nothing on any failure:
// no reply, an invalid or too long head, a close or silence inside it;
// why says which, and refusedStatus gets a status that is not wanted.
std::optional<ReceivedHead> receiveHead(const ByteTransport& transport, ClockMs clock, const NetworkLimits& limits,
                                        bool (*wanted)(int status), Failure& why, int& refusedStatus) {
    ReceivedHead h;
    h.bytes.resize(kReceiveBlock);
    bool closed = false;
    h.have = transport.receive(h.bytes.data(), kReceiveBlock, limits.waitMs, closed);
    if (h.have == 0) {
        why.note(Outcome::Network, closed ? "no reply (the connection closed)" : "no reply within " + waitText(limits.waitMs));
        return std::nullopt;
    }
    const uint64_t headStart = clock();
    size_t start = 0;  // where the current head begins (after interim 1xx heads)
    for (;;) {
        h.parsed = parseResponseHead(std::string_view(h.bytes.data() + start, h.have - start), h.atEnd);
        if (h.parsed.state == ResponseHead::State::Invalid) {
            why.note(Outcome::Network, "an invalid reply (no HTTP response head)");
            return std::nullopt;
        }
        // A status that is not wanted needs no more bytes.
        if (h.parsed.status != 0 && !wanted(h.parsed.status)) {
            why.note(Outcome::Network, "HTTP status " + std::to_string(h.parsed.status));
            refusedStatus = h.parsed.status;
            return std::nullopt;
        }
        if (h.parsed.state == ResponseHead::State::Complete) {
            if (!interim(h.parsed.status)) break;
            start += h.parsed.bodyStart;  // an interim response: the real one follows
            continue;
        }
        if (h.atEnd || h.have >= limits.maxHead || clock() - headStart > limits.waitMs) {
            why.note(Outcome::Network, h.atEnd ? std::string("the reply ended inside its head")
                                       : h.have >= limits.maxHead
                                           ? "the reply's head is longer than " + std::to_string(limits.maxHead / 1024) + " KiB"
                                           : "the reply's head took more than " + waitText(limits.waitMs));
            return std::nullopt;
        }
        const size_t room = std::min(kReceiveBlock, limits.maxHead - h.have);
        if (h.bytes.size() < h.have + room) h.bytes.resize(h.have + room);
        closed = false;
        const size_t got = transport.receive(h.bytes.data() + h.have, room, limits.waitMs, closed);
        if (got == 0) {
            if (!closed) {
                why.note(Outcome::Network, "the reply was cut inside its head (the connection broke or went silent)");
                return std::nullopt;
            }
            h.atEnd = true;  // a CR at the very end now ends its line
        }
        h.have += got;
    }
    h.bodyAt = start + h.parsed.bodyStart;
    return h;
}

}  // namespace

Exchange fetch(const ByteTransport& transport, const UrlParts& url, const RequestVia& via, const BodySink& sink,
               ClockMs clock, const NetworkLimits& limits) {
    const std::string request = buildRequest(url, via);
    if (!transport.sendAll(request.data(), request.size(), limits.waitMs))
        return failed(Outcome::Network, "the request could not be sent");

    Exchange refused;
    const std::optional<ReceivedHead> head = receiveHead(
        transport, clock, limits,
        [](int status) { return status == 200 || isRedirectStatus(status) || interim(status); },
        refused.failure, refused.status);
    if (!head) return refused;
    const ResponseHead& parsed = head->parsed;
    if (isRedirectStatus(parsed.status)) {
        if (!parsed.location || parsed.location->empty())
            return failed(Outcome::Network, "a redirect (HTTP status " + std::to_string(parsed.status) + ") without a Location");
        Exchange e;
        e.kind = Exchange::Kind::Redirect;
        e.location = *parsed.location;
        return e;
    }
    const std::string_view leftover = head->after();
    Session session{transport, sink, limits, {}, 0, false};
    if (parsed.chunked) return storeChunked(session, leftover, clock);
    if (parsed.contentLength) return storeLength(session, leftover, *parsed.contentLength);
    if (head->atEnd) return storeLength(session, leftover, leftover.size());  // the peer closed right after the head
    return storeUntilClose(session, leftover);
}

std::optional<uint64_t> download(std::string_view url, const Connector& connector, const BodySink& sink,
                                 ClockMs clock, const NetworkLimits& limits, bool* created, Failure* failure) {
    Failure ignored;
    Failure& why = failure ? *failure : ignored;
    UrlParts current = splitUrl(url);
    // The URL as reasons show it: as given, without its password.
    std::string currentText = hideUrlPassword(url);
    if (!current.valid) {
        why.note(Outcome::Usage,
                 inQuotes(hideValuePassword(url)) + " is no http:// or https:// URL this program can fetch");
        return std::nullopt;
    }
    for (int hop = 0;; ++hop) {
        ByteTransport transport;
        RequestVia via;
        if (!connector.open(current, transport, via)) {
            why.note(Outcome::Network, "cannot connect for " + currentText);
            return std::nullopt;
        }
        const Exchange e = fetch(transport, current, via, sink, clock, limits);
        connector.close();
        if (e.kind == Exchange::Kind::Stored) {
            if (created) *created = e.created;
            return e.count;
        }
        if (e.kind == Exchange::Kind::Failed) {
            // Through a proxy the reply may be the proxy's own; a 407 always is.
            if (via.proxy && e.status == 407)
                why.note(e.failure.outcome, "the proxy " + via.proxyName + " answered 407 (it asks for credentials) for " +
                                                currentText);
            else if (!via.proxyName.empty())
                why.note(e.failure.outcome,
                         e.failure.what + " from " + currentText + " through the proxy " + via.proxyName);
            else
                why.note(e.failure.outcome, e.failure.what + " from " + currentText);
            return std::nullopt;
        }
        if (hop == limits.maxRedirects) {
            why.note(Outcome::Network, "more than " + std::to_string(limits.maxRedirects) + " redirects, the last from " +
                                           currentText);
            return std::nullopt;
        }
        const std::string resolved = resolveLocation(current, e.location);
        if (resolved.empty()) {
            why.note(Outcome::Network, "refused the redirect to " +
                                           inQuotes(percentEncodeNonAscii(hideValuePassword(e.location))) + " from " +
                                           currentText + " (only http:// and https:// are followed)");
            return std::nullopt;
        }
        std::string nextText = percentEncodeNonAscii(resolved);
        UrlParts next = splitUrl(nextText);
        if (!next.valid || (current.secure && !next.secure)) {
            // A URL that does not parse may hold a password its authority's rule cuts short.
            const std::string shown = next.valid ? hideUrlPassword(nextText) : hideValuePassword(nextText);
            why.note(Outcome::Network, (next.valid ? "refused the redirect from https to http: " : "refused the redirect to ") +
                                           inQuotes(shown) + " from " + currentText);
            return std::nullopt;
        }
        current = std::move(next);
        currentText = hideUrlPassword(nextText);
    }
}

bool openTunnel(const ByteTransport& transport, const UrlParts& url, std::string_view proxyName,
                std::string_view proxyAuthorization, ClockMs clock, const NetworkLimits& limits, Failure* failure) {
    const std::string request = buildConnectRequest(url, proxyAuthorization);
    Failure ignored;
    Failure& why = failure ? *failure : ignored;
    const std::string authority = hostPortText(url.host, url.port);
    const std::string fromProxy =
        " from the proxy " + std::string(proxyName) + " (asked for a tunnel to " + authority + ")";
    if (!transport.sendAll(request.data(), request.size(), limits.waitMs)) {
        why.note(Outcome::Network, "the request could not be sent to the proxy " + std::string(proxyName) +
                                       " (asked for a tunnel to " + authority + ")");
        return false;
    }
    // Interim answers are skipped as in any response; nothing may come
    // through the tunnel before the client speaks.
    Failure refused;
    int status = 0;
    const std::optional<ReceivedHead> head = receiveHead(
        transport, clock, limits, [](int s) { return (s >= 200 && s <= 299) || interim(s); }, refused, status);
    if (!head) {
        if (status != 0)
            why.note(refused.outcome, "the proxy " + std::string(proxyName) + " answered " + std::to_string(status) +
                                          " to CONNECT " + authority);
        else
            why.note(refused.outcome, refused.what + fromProxy);
        return false;
    }
    if (!head->after().empty() || head->atEnd) {
        why.note(Outcome::Network, "an invalid reply" + fromProxy);
        return false;
    }
    return true;
}

std::string waitText(unsigned ms) {
    return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

std::optional<Sha256Digest> parseSha256Digest(std::string_view text) {
    std::string hex(text);
    std::erase(hex, ' ');
    if (hex.size() != 64) return std::nullopt;
    Sha256Digest digest{};
    for (size_t i = 0; i < 32; ++i) {
        const int hi = text::hexDigitValue(hex[2 * i]), lo = text::hexDigitValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        digest[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return digest;
}

}  // namespace batkit::network
