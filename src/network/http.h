// The pure parts of the small HTTP/1.1 client: the URL split, the request
// text, redirect targets, the response head (status line and header lines)
// and the chunked body decoder. All of it works on bytes in memory, never
// on a socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace batkit::network {

struct UrlParts {
    bool valid = false;         // the URL can be fetched; nothing else holds when false
    bool secure = false;        // the scheme is https (any letter case)
    std::string host;           // exactly as written, letter case included; an IPv6 literal keeps its brackets
    uint16_t port = 80;
    uint16_t defaultPort = 80;  // 443 for https; the Host header omits it
    std::string target;         // the request target: "/" or the path, then the query; never a fragment
};

// Splits an http:// or https:// URL (the scheme in any letter case; a URL
// without "://" is plain http). Refused (valid false): a byte below 0x21
// other than the space, or 0x7F, anywhere; another scheme; an authority
// (up to the first "/", "?" or "#") with more than one "@", user
// information or a host with characters URLs do not allow there (a host is
// a name, a dotted address or a bracketed IPv6 literal), an empty host, or
// a port that is not 1 to 65535 in digits (an empty port text
// means the default); a bracketed host must be a valid IPv6 address. User
// information is skipped and never kept. A space in the path or query
// becomes %20 and a byte above 0x7F its percent escape; nothing else is
// encoded or decoded.
UrlParts splitUrl(std::string_view url);

// Bytes above 0x7F as percent escapes (%XX, upper-case digits); every
// other byte as it is.
std::string percentEncodeNonAscii(std::string_view text);

// A host name holding characters beyond ASCII in its ASCII (IDNA) form;
// nothing when it has none.
using HostToAscii = std::function<std::optional<std::string>(std::u16string_view host)>;

// The URL as the command line passed it (UTF-16) in the ASCII form requests
// are built from: a host name with characters beyond ASCII in the form
// toAscii gives (which must hold only letters, digits, "-", "." and "_"),
// every other character beyond ASCII as the percent escapes of its UTF-8
// bytes. Nothing for text with an unpaired surrogate, or a host that has
// no such form.
std::optional<std::string> asciiUrl(std::u16string_view url, const HostToAscii& toAscii);

// "host:port" as reasons name a peer, an IPv6 address in brackets.
std::string hostPortText(std::string_view host, uint16_t port);

// The host to resolve and connect to, and to check a certificate against:
// the host without the brackets of an IPv6 literal.
std::string connectHost(const UrlParts& url);

// The URL text of parts (scheme, host, port unless the default, target).
std::string urlText(const UrlParts& url);

// Where a request goes: to the origin itself (also through a proxy's
// tunnel), or, for an http URL, to an HTTP proxy that forwards it.
struct RequestVia {
    bool proxy = false;              // to a proxy: the target in absolute form
    std::string proxyAuthorization;  // the proxy's Proxy-Authorization value; empty for none
    std::string proxyName;           // the proxy ("host:port") it goes through, forwarded or tunnelled; empty when direct
};

// "GET target HTTP/1.1", Accept, Host (with ":port" unless the default
// port), Connection: close, the empty line; every line ends with CR LF.
// To a proxy the target is the whole URL (without user information or
// fragment), and Proxy-Authorization follows Host when via has one.
std::string buildRequest(const UrlParts& url, const RequestVia& via = {});

// "CONNECT host:port HTTP/1.1" (the port always), Host with the same
// authority, Proxy-Authorization when given, the empty line.
std::string buildConnectRequest(const UrlParts& url, std::string_view proxyAuthorization);

// The Proxy-Authorization value for "user:password": "Basic " and its Base64.
std::string basicAuthorization(std::string_view credentials);

// The URL a Location value leads to from base: an absolute http(s) URL as
// it stands, "//authority..." with base's scheme, anything else resolved as
// a relative reference against base's target (dot segments removed). The
// result still has to pass splitUrl. Empty for a reference with another
// scheme.
std::string resolveLocation(const UrlParts& base, std::string_view location);

// The status code of a status line (without its line end): "HTTP/1.0" or
// "HTTP/1.1", one space, exactly three digits, then a space or the end.
// Nothing for any other line.
std::optional<int> parseStatusLine(std::string_view line);

inline bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct ResponseHead {
    enum class State { Incomplete, Invalid, Complete };
    State state = State::Incomplete;
    int status = 0;                         // known once the status line is complete
    size_t bodyStart = 0;                   // offset of the first body byte (Complete)
    std::optional<uint64_t> contentLength;  // a valid Content-Length, all such headers agreeing
    bool chunked = false;                   // Transfer-Encoding names chunked
    std::optional<std::string> location;    // the first Location value, blanks trimmed
};

// Reads the status line and header lines at the start of bytes. A line ends
// at CR LF, a lone CR or a lone LF; the head ends at its first empty line.
// A CR that is the last byte may still be followed by its LF, so it ends a
// line only when atEnd says no more bytes will come. Invalid as soon as the
// status line is no status line; at the end of the head also for a
// Content-Length that is not a plain decimal number below 2^63, two
// Content-Length values that differ, or a transfer coding other than
// chunked and identity.
ResponseHead parseResponseHead(std::string_view bytes, bool atEnd);

// The value of a Content-Length header: blanks, decimal digits, blanks.
// Nothing for anything else or a value of 2^63 or more.
std::optional<uint64_t> parseLengthValue(std::string_view text);

// Decodes the chunked transfer coding one step at a time from any split of
// the byte stream. Body data is handed out as views into the input.
struct ChunkDecoder {
    enum class State { SizeLine, Data, DataCr, DataLf, Done, Failed };
    State state = State::SizeLine;
    std::string sizeLine;      // the chunk-size line received so far
    uint64_t remaining = 0;    // data bytes left in the current chunk
    bool bodyStarted = false;  // a chunk of non-zero size was announced
    uint64_t linesRead = 0;    // chunk-size lines completed so far
};

// The longest chunk-size line (extensions included) that is read; a longer
// one makes the body a failure.
inline constexpr size_t kMaxChunkSizeLine = 4096;

// The largest chunk size taken (15 hexadecimal digits); sums of chunks stay
// within 64 bits for any body that can really arrive.
inline constexpr uint64_t kMaxChunkSize = 0x0FFFFFFFFFFFFFFFull;

// Consumes a prefix of input and returns its length (0 only when input is
// empty or the decoder has stopped); data receives the body bytes within
// that prefix (possibly none). A size of 0 completes the body (Done; the
// trailer is not read). A size line without hexadecimal digits, with other
// text than blanks or an extension after them, above kMaxChunkSize or
// longer than kMaxChunkSizeLine, and chunk data not followed by its line
// end make it Failed.
size_t chunkStep(ChunkDecoder& decoder, std::string_view input, std::string_view& data);

}  // namespace batkit::network
