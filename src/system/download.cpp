#include "system/download.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace batkit::http {

namespace {

struct Session {
    const ByteTransport& transport;
    const BodySink& sink;
    std::vector<char> block;
    int32_t written = 0;

    size_t receive(size_t capacity, unsigned waitSeconds) {
        if (block.size() < capacity) block.resize(capacity);
        return transport.receive(transport.context, block.data(), capacity, waitSeconds);
    }
    bool store(std::string_view bytes) {
        if (bytes.empty()) return true;
        if (!sink.write(sink.context, bytes.data(), bytes.size())) return false;
        written += static_cast<int32_t>(bytes.size());
        return true;
    }
};

int32_t storeKnownLength(Session& s, std::string_view leftover, int32_t length, unsigned waitSeconds) {
    if (!s.sink.create(s.sink.context)) return 0;
    size_t remaining = static_cast<size_t>(length);
    size_t first = std::min(leftover.size(), remaining);
    if (!s.store(leftover.substr(0, first))) return s.written;
    remaining -= first;
    while (remaining > 0) {
        size_t got = s.receive(std::min(remaining, kBodyBlock), waitSeconds);
        if (got == 0) break;
        if (!s.store(std::string_view(s.block.data(), got))) break;
        remaining -= got;
    }
    return s.written;
}

int32_t storeChunked(Session& s, std::string_view leftover, ClockMs clock) {
    ChunkDecoder decoder;
    bool created = false;
    // Feeds bytes through the decoder; false when the body cannot go on.
    auto feed = [&](std::string_view input) {
        while (!input.empty() && decoder.state != ChunkDecoder::State::Done) {
            std::string_view data;
            input.remove_prefix(chunkStep(decoder, input, data));
            if (decoder.bodyStarted && !created) {
                if (!s.sink.create(s.sink.context)) return false;
                created = true;
            }
            // The count is a signed 32-bit number: nothing is stored beyond it.
            size_t room = static_cast<size_t>(INT32_MAX - s.written);
            if (data.size() > room) {
                s.store(data.substr(0, room));
                return false;
            }
            if (!s.store(data)) return false;
        }
        return true;
    };
    if (!feed(leftover)) return s.written;
    uint32_t timedLine = UINT32_MAX;
    uint64_t lineStart = 0;
    while (decoder.state != ChunkDecoder::State::Done) {
        if (decoder.state == ChunkDecoder::State::SizeLine) {
            // One chunk-size line gets ten seconds in all, however it trickles in.
            uint64_t now = clock();
            if (decoder.linesRead != timedLine) {
                timedLine = decoder.linesRead;
                lineStart = now;
            } else if (now - lineStart > uint64_t{kReceiveWaitSeconds} * 1000) {
                break;
            }
        }
        size_t got = s.receive(kBodyBlock, kReceiveWaitSeconds);
        if (got == 0) break;
        if (!feed(std::string_view(s.block.data(), got))) break;
    }
    return s.written;
}

}  // namespace

int32_t fetch(const ByteTransport& transport, const UrlParts& url, const BodySink& sink, ClockMs clock) {
    std::string request = buildRequest(url);
    if (!transport.sendAll(transport.context, request.data(), request.size(), kSendLimitSeconds)) return 0;

    // The head is read on, block by block, until its empty line arrives;
    // after its first bytes it gets ten seconds in all, however it trickles.
    std::vector<char> head(kReceiveBlock);
    size_t have = transport.receive(transport.context, head.data(), kReceiveBlock, kReceiveWaitSeconds);
    if (have == 0) return 0;
    const uint64_t headStart = clock();
    ResponseHead parsed;
    for (;;) {
        parsed = parseResponseHead(std::string_view(head.data(), have), false);
        if (parsed.state == ResponseHead::State::Refused) return 0;
        if (parsed.state == ResponseHead::State::Accepted) break;
        if (have >= kMaxHead || clock() - headStart > uint64_t{kReceiveWaitSeconds} * 1000) return 0;
        size_t room = std::min(kReceiveBlock, kMaxHead - have);
        if (head.size() < have + room) head.resize(have + room);
        size_t got = transport.receive(transport.context, head.data() + have, room, kReceiveWaitSeconds);
        if (got == 0) {
            parsed = parseResponseHead(std::string_view(head.data(), have), true);
            if (parsed.state != ResponseHead::State::Accepted) return 0;
            break;
        }
        have += got;
    }
    std::string_view leftover(head.data() + parsed.bodyStart, have - parsed.bodyStart);

    Session session{transport, sink, {}, 0};
    if (parsed.contentLength) return storeKnownLength(session, leftover, *parsed.contentLength, kReceiveWaitSeconds);
    if (parsed.chunked) return storeChunked(session, leftover, clock);
    return storeKnownLength(session, leftover, kUntilCloseCap, kUntilCloseWaitSeconds);
}

}  // namespace batkit::http
