// The pure parts of the small HTTP/1.1 client: the URL split, the request
// text, the response head (status line and header lines) and the chunked
// body decoder. All of it works on bytes in memory, never on a socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace batkit::http {

struct UrlParts {
    bool hasHost = false;      // "://" present and a non-empty host after it
    bool secure = false;       // the scheme is https (any letter case)
    std::string host;          // exactly as written, letter case included
    uint16_t port = 80;
    uint16_t defaultPort = 80;  // 443 for https; the Host header omits it
    std::string path;          // after the first "/" behind "://": query and fragment included
};

// No percent-decoding anywhere. User information before an "@" in the
// authority is skipped and never kept.
UrlParts splitUrl(std::string_view url);

// "GET /path HTTP/1.1", Accept, Host (with ":port" unless the default port),
// Connection: close, the empty line; every line ends with CR LF.
std::string buildRequest(const UrlParts& url);

struct ResponseHead {
    enum class State { Incomplete, Refused, Accepted };
    State state = State::Incomplete;
    size_t bodyStart = 0;                // offset of the first body byte (Accepted)
    std::optional<int32_t> contentLength;  // absent, or not a usable number
    bool chunked = false;
};

// Reads the status line and header lines at the start of bytes. A line ends
// at CR LF, a lone CR or a lone LF; the head ends at its first empty line.
// The status is accepted when its line contains "200" or "302". A CR that is
// the last byte may still be followed by its LF, so it ends a line only when
// atEnd says no more bytes will come.
ResponseHead parseResponseHead(std::string_view bytes, bool atEnd);

// The number after the colon of a Content-Length line: leading blanks, then
// decimal digits up to the first non-digit. No digits, a sign, or a value
// beyond the signed 32-bit range give nothing.
std::optional<int32_t> parseLengthValue(std::string_view text);

// Decodes the chunked transfer coding one step at a time from any split of
// the byte stream. Body data is handed out as views into the input.
struct ChunkDecoder {
    enum class State { SizeLine, Data, DataCr, DataLf, Done };
    State state = State::SizeLine;
    std::string sizeLine;      // the chunk-size line received so far
    uint32_t remaining = 0;    // data bytes left in the current chunk
    bool bodyStarted = false;  // a chunk of non-zero size was announced
    uint32_t linesRead = 0;    // chunk-size lines completed so far
};

// The longest chunk-size line (extensions included) that is read; a longer
// one ends the body.
inline constexpr size_t kMaxChunkSizeLine = 4096;

// Consumes a prefix of input and returns its length (0 only when input is
// empty, the decoder is Done, or it stepped past a missing chunk end); data receives the body bytes
// within that prefix (possibly none). A size of 0, a size line without
// hexadecimal digits, or a size beyond the signed 32-bit range ends the body.
size_t chunkStep(ChunkDecoder& decoder, std::string_view input, std::string_view& data);

}  // namespace batkit::http
