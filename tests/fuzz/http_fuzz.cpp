// The HTTP client's readers on arbitrary bytes: the URL split and request
// text, the response head parser, the chunk decoder under every split of
// its input, and the whole exchange against a scripted byte stream. The
// body stored is never longer than what the stream delivered, and every
// run ends (the scripted clock moves on with each receive).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "system/download.h"
#include "system/http.h"

using namespace batkit::http;

namespace {

struct Script {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    size_t delivered = 0;
    size_t stored = 0;
    bool created = false;
};

Script* g_script = nullptr;
uint64_t g_now = 0;

uint64_t clock() { return g_now += 50; }

bool sendAll(void*, const char*, size_t, unsigned) { return true; }

size_t receive(void* context, char* into, size_t capacity, unsigned) {
    Script& s = *static_cast<Script*>(context);
    g_now += 100;
    if (s.pos >= s.size) return 0;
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

bool create(void* context) {
    static_cast<Script*>(context)->created = true;
    return true;
}

bool write(void* context, const char*, size_t n) {
    static_cast<Script*>(context)->stored += n;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // URL and request.
    const std::string_view urlText = bytes.substr(0, bytes.find('\n'));
    const UrlParts url = splitUrl(urlText);
    const std::string request = buildRequest(url);
    if (request.find("\r\n\r\n") == std::string::npos) std::abort();

    // Head parser over the whole input, at the end and not.
    for (bool atEnd : {false, true}) {
        const ResponseHead head = parseResponseHead(bytes, atEnd);
        if (head.state == ResponseHead::State::Accepted && head.bodyStart > size) std::abort();
    }

    // Chunk decoder over splits chosen by the input.
    ChunkDecoder decoder;
    size_t pos = 0, body = 0, steps = 0;
    while (pos < size && decoder.state != ChunkDecoder::State::Done) {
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

    // The whole exchange against the input as the server's byte stream.
    Script script{data, size};
    g_script = &script;
    g_now = 0;
    ByteTransport transport{&script, sendAll, receive};
    BodySink sink{&script, create, write};
    const int32_t count = fetch(transport, url, sink, clock);
    if (count < 0 || static_cast<size_t>(count) != script.stored || script.stored > script.delivered) std::abort();
    if (count > 0 && !script.created) std::abort();
    return 0;
}
