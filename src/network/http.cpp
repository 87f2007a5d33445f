/*
 * Does the text work of an HTTP exchange in memory: it takes URLs apart, writes requests, resolves
 * redirects, and reads response heads and chunked bodies, with no input or output of its own. A
 * URL passes through splitUrl first, and the resulting UrlParts feed the request builders and
 * resolveLocation, whose text must go through splitUrl again before it is used. No state is shared
 * between calls. parseResponseHead starts over from the first byte it is given each time, while
 * chunkStep carries its position from call to call in the caller's ChunkDecoder.
 */
#include "network/http.h"

#include <algorithm>
#include <vector>

#include "text/ascii.h"
#include "text/ip_address.h"
#include "text/utf8.h"
#include "transform/codec/base64.h"

namespace batkit::network {

namespace {

constexpr size_t npos = std::string_view::npos;

using text::equalsNoCase;
using text::isBlank;
using text::trimBlanks;

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

using text::hexDigitValue;

// A byte that may never stand in a URL: it would end or split the request line.
bool isForbiddenByte(char c) {
    // Where char is signed, bytes above 0x7F are negative and would count as control bytes without
    // this cast. A space passes here because encodeTarget escapes it in the path; the host and
    // user information checks refuse it.
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x21 && b != 0x20) || b == 0x7F;
}

// A scheme name: a letter, then letters, digits, "+", "-" or ".".
bool isSchemeName(std::string_view text) {
    if (text.empty() || !isAlpha(text[0])) return false;
    for (char c : text)
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool isSubDelim(char c) {
    return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' ||
           c == ',' || c == ';' || c == '=';
}

// User information: unreserved characters, percent signs, sub-delimiters and ":".
bool isUserInfo(std::string_view text) {
    for (char c : text)
        if (!isUnreserved(c) && !isSubDelim(c) && c != '%' && c != ':') return false;
    return true;
}

// A host name or dotted address: letters, digits, "-", "." and "_".
bool isHostName(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!isAlpha(c) && !isDigit(c) && c != '-' && c != '.' && c != '_') return false;
    return true;
}

// An IPv6 literal as URLs write it, with its brackets around a valid
// address. Zone identifiers and future address forms are not taken.
bool isIpv6Literal(std::string_view text) {
    // The shortest literal is "[::]", hence 4; the size test also keeps the subtraction below from
    // wrapping on short text.
    return text.size() >= 4 && text.front() == '[' && text.back() == ']' &&
           text::isIpv6Address(text.substr(1, text.size() - 2));
}

// Takes an unsigned byte so that both table indexes stay within 0 to 15: 0xE9 is written as "%E9".
void appendPercentEscape(std::string& out, unsigned char b) {
    out += '%';
    out += "0123456789ABCDEF"[b >> 4];
    out += "0123456789ABCDEF"[b & 15];
}

// The port text after ":": empty (the default) or 1 to 65535 in digits.
std::optional<uint16_t> portValue(std::string_view text, uint16_t fallback) {
    if (text.empty()) return fallback;
    uint32_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Tested after each digit, so value is at most 65535 before the next multiplication and
        // cannot overflow, however long the text is. Leading zeros are accepted: "0080" is 80.
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// The path and query as sent: a space and every byte above 0x7F become
// percent escapes, so the request line is ASCII.
std::string encodeTarget(std::string_view pathAndQuery) {
    std::string target;
    // A request line needs a path, so an empty text becomes "/" and "?q=1" becomes "/?q=1".
    if (pathAndQuery.empty() || pathAndQuery[0] != '/') target += '/';
    for (char c : pathAndQuery) {
        const auto b = static_cast<unsigned char>(c);
        // A percent sign is copied as it is, so escapes already in the URL are not escaped twice.
        if (c == ' ' || b > 0x7F) appendPercentEscape(target, b);
        else target += c;
    }
    return target;
}

// Removes "." and ".." segments from an absolute path (the usual rules
// for resolving relative references).
std::string removeDotSegments(std::string_view input) {
    // Kept segments act as a stack that ".." pops. For "/a/b/../c" it holds a and b, loses b and
    // gains c, which gives "/a/c".
    std::vector<std::string_view> segments;
    // The path begins with "/"; each segment is the text after one "/".
    bool trailingSlash = false;
    // Skips the leading "/" without looking at it; resolveLocation makes sure that the path begins
    // with one.
    size_t pos = 1;
    for (;;) {
        size_t slash = input.find('/', pos);
        std::string_view segment = input.substr(pos, slash == npos ? npos : slash - pos);
        const bool last = slash == npos;
        if (segment == ".") {
            // A dot segment at the very end names a folder, so its slash must survive: "/a/."
            // gives "/a/" and "/a/b/.." gives "/a/" too.
            trailingSlash = last;
        } else if (segment == "..") {
            // A ".." above the root is dropped, so "/../x" gives "/x".
            if (!segments.empty()) segments.pop_back();
            trailingSlash = last;
        } else {
            // Empty segments are kept as well: "/a//b" stays as it is, and the empty last segment
            // of "/a/" is what restores its final slash.
            segments.push_back(segment);
            trailingSlash = false;
        }
        if (last) break;
        pos = slash + 1;
    }
    std::string out;
    for (std::string_view s : segments) {
        out += '/';
        out += s;
    }
    if (trailingSlash || out.empty()) out += '/';
    return out;
}

// Parses the chunk-size line (without its LF): blanks, hexadecimal digits,
// blanks, then nothing or an extension after ";". Nothing when malformed or
// above kMaxChunkSize.
std::optional<uint64_t> chunkSize(std::string_view line) {
    // The caller cuts the line at its LF, so the CR of a CR LF pair is still here.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t i = 0;
    while (i < line.size() && isBlank(line[i])) ++i;
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < line.size() && hexDigitValue(line[i]) >= 0; ++i, ++digits) {
        value = value * 16 + static_cast<uint64_t>(hexDigitValue(line[i]));
        // Tested digit by digit, so an overlong number is refused as soon as it passes the limit
        // instead of after the whole line was converted.
        if (value > kMaxChunkSize) return std::nullopt;
    }
    // Without this, an empty line or a bare extension would read as size 0, which ends the body.
    if (digits == 0) return std::nullopt;
    while (i < line.size() && isBlank(line[i])) ++i;
    // "1A;name=x" gives 26 with the extension ignored, while "1A x" is malformed.
    if (i < line.size() && line[i] != ';') return std::nullopt;
    return value;
}

}  // namespace

// Sets valid only in its last step, so callers must test it before they use any other field: an
// early return can leave secure and defaultPort already filled in.
UrlParts splitUrl(std::string_view url) {
    UrlParts parts;
    for (char c : url)
        if (isForbiddenByte(c)) return parts;

    // The scheme: the text before "://" when that comes before any "/", "?"
    // or "#". Without it the URL is plain http, unless it begins with a
    // name and ":" that cannot be a host and port ("mailto:x", "http:/x").
    std::string_view rest = url;
    const size_t firstDelimiter = url.find_first_of("/?#");
    const size_t marker = url.find("://");
    if (marker != npos && marker < firstDelimiter) {
        const std::string_view scheme = url.substr(0, marker);
        if (equalsNoCase(scheme, "https")) parts.secure = true;
        else if (!equalsNoCase(scheme, "http")) return parts;
        rest = url.substr(marker + 3);
    } else {
        const size_t colon = url.find(':');
        if (colon != npos && colon < firstDelimiter) {
            const std::string_view name = url.substr(0, colon);
            const std::string_view after = url.substr(colon + 1, firstDelimiter == npos ? npos : firstDelimiter - colon - 1);
            bool digits = true;
            for (char c : after) digits = digits && isDigit(c);
            // "localhost:8080/x" passes as host and port, and so does "localhost:" with its empty
            // port. "http:80" is refused although digits follow, since its name is a scheme.
            if (isSchemeName(name) && (!digits || equalsNoCase(name, "http") || equalsNoCase(name, "https")))
                return parts;
        }
    }
    parts.defaultPort = parts.secure ? 443 : 80;

    const size_t authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view afterAuthority = authorityEnd == npos ? std::string_view() : rest.substr(authorityEnd);

    const size_t at = authority.find('@');
    if (at != npos) {
        // A second "@" would leave it open where the host begins, so it is refused. The user
        // information is checked and then dropped: no field receives it, so neither requests nor
        // urlText can contain it.
        if (authority.find('@', at + 1) != npos || !isUserInfo(authority.substr(0, at))) return parts;
        authority.remove_prefix(at + 1);
    }
    // The port's ":" comes after the host, and after the "]" of an IPv6 literal.
    const size_t hostEnd = authority.empty() || authority[0] != '[' ? 0 : authority.find(']');
    // An opening bracket without its closing one.
    if (hostEnd == npos) return parts;
    // Starting at the "]" skips the colons inside the address: in "[::1]:8080" the search begins
    // at 4 and finds the port's colon at 5.
    const size_t colon = authority.find(':', hostEnd);
    const std::string_view host = authority.substr(0, colon);
    if (!isHostName(host) && !isIpv6Literal(host)) return parts;
    std::optional<uint16_t> port = parts.defaultPort;
    if (colon != npos) port = portValue(authority.substr(colon + 1), parts.defaultPort);
    if (!port) return parts;

    // The fragment is the client's own: never sent.
    const size_t hash = afterAuthority.find('#');
    if (hash != npos) afterAuthority = afterAuthority.substr(0, hash);
    // An IPv6 host keeps its brackets here, as the Host header and urlText need them; connectHost
    // takes them off.
    parts.host = std::string(host);
    parts.port = *port;
    parts.target = encodeTarget(afterAuthority);
    parts.valid = true;
    return parts;
}

// Works on bytes, so one character can become several escapes: UTF-8 "é" gives "%C3%A9". ASCII is
// copied unchanged, percent signs included.
std::string percentEncodeNonAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b > 0x7F) appendPercentEscape(out, b);
        else out += c;
    }
    return out;
}

std::optional<std::string> asciiUrl(std::u16string_view url, const HostToAscii& toAscii) {
    // The host's place, found with splitUrl's delimiters (all ASCII): after
    // "://" when that comes before any "/", "?" or "#", after the user
    // information's "@", up to the port's ":" or the end of the authority.
    const size_t firstDelimiter = url.find_first_of(u"/?#");
    const size_t marker = url.find(u"://");
    const size_t authority = marker != npos && marker < firstDelimiter ? marker + 3 : 0;
    // A search that finds nothing returns npos, the largest value, so min turns it into the end of
    // the URL.
    const size_t authorityEnd = std::min(url.size(), url.find_first_of(u"/?#", authority));
    const size_t at = url.substr(authority, authorityEnd - authority).rfind(u'@');
    const size_t hostStart = at == npos ? authority : authority + at + 1;
    // For an IPv6 literal this stops at the first colon inside the brackets. That does no harm:
    // the piece "[" is ASCII, stays unchanged, and is joined to the rest again below.
    const size_t hostEnd = std::min(authorityEnd, url.find(u':', hostStart));
    const std::u16string_view host = url.substr(hostStart, hostEnd - hostStart);

    const std::optional<std::string> before = text::utf16ToUtf8(url.substr(0, hostStart));
    const std::optional<std::string> after = text::utf16ToUtf8(url.substr(hostEnd));
    std::optional<std::string> hostText = text::utf16ToUtf8(host);
    // The cuts lie beside ASCII delimiters and never split a surrogate pair, so a failed
    // conversion means the URL itself holds an unpaired surrogate. Testing the host here also
    // keeps such text away from toAscii.
    if (!before || !after || !hostText) return std::nullopt;
    bool ascii = true;
    for (char16_t c : host) ascii = ascii && c < 0x80;
    if (!ascii) {
        // The converted name must be a plain host name: a "/", ":" or "@"
        // that a mapping produced would move the authority's end.
        hostText = toAscii(host);
        if (!hostText || !isHostName(*hostText)) return std::nullopt;
    }
    // An ASCII host is passed on unchecked; splitUrl judges it later.
    return percentEncodeNonAscii(*before) + *hostText + percentEncodeNonAscii(*after);
}

std::string hostPortText(std::string_view host, uint16_t port) {
    std::string text;
    // A colon within the host can only mean an IPv6 address, which needs brackets to set the port
    // apart: "::1" and 443 give "[::1]:443". The colon test comes first, so front() is never
    // called on an empty host.
    const bool bracket = host.find(':') != npos && host.front() != '[';
    if (bracket) text += '[';
    text += host;
    if (bracket) text += ']';
    text += ':';
    text += std::to_string(port);
    return text;
}

// Gives the bare address that the connection and the TLS handshake are made with: "[::1]" becomes
// "::1".
std::string connectHost(const UrlParts& url) {
    const std::string_view host = url.host;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return std::string(host.substr(1, host.size() - 2));
    return url.host;
}

// Leaves out a default port. resolveLocation calls it with an empty target to get just the scheme,
// host and port.
std::string urlText(const UrlParts& url) {
    std::string text = url.secure ? "https://" : "http://";
    text += url.host;
    if (url.port != url.defaultPort) {
        text += ':';
        text += std::to_string(url.port);
    }
    text += url.target;
    return text;
}

std::string buildRequest(const UrlParts& url, const RequestVia& via) {
    std::string request;
    request.reserve(100 + url.target.size() + 2 * url.host.size() + via.proxyAuthorization.size());
    request += "GET ";
    // A proxy needs the whole URL to know where to forward the request; an origin server gets only
    // the path and query.
    request += via.proxy ? urlText(url) : url.target;
    request += " HTTP/1.1\r\nAccept: */*\r\nHost: ";
    request += url.host;
    if (url.port != url.defaultPort) {
        request += ':';
        request += std::to_string(url.port);
    }
    // Credentials are meant for the proxy alone. For https the connection code leaves via.proxy
    // unset, so they go out with the CONNECT request and not through the tunnel to the origin.
    if (via.proxy && !via.proxyAuthorization.empty()) {
        request += "\r\nProxy-Authorization: ";
        request += via.proxyAuthorization;
    }
    // Asks the server to close after its reply, since each connection serves one request and a
    // body without a length ends at the close.
    request += "\r\nConnection: close\r\n\r\n";
    return request;
}

std::string buildConnectRequest(const UrlParts& url, std::string_view proxyAuthorization) {
    // CONNECT takes host and port together, so the port is written even when it is the default,
    // unlike in buildRequest.
    const std::string authority = url.host + ':' + std::to_string(url.port);
    std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n";
    if (!proxyAuthorization.empty()) {
        request += "Proxy-Authorization: ";
        request += proxyAuthorization;
        request += "\r\n";
    }
    request += "\r\n";
    return request;
}

std::string basicAuthorization(std::string_view credentials) {
    std::string encoded(transform::base64EncodedSize(credentials.size()), '\0');
    // The buffer is sized before encoding, then cut to the length the encoder reports. "user:pw"
    // ends up as "Basic dXNlcjpwdw==".
    encoded.resize(transform::base64EncodeLines(reinterpret_cast<const uint8_t*>(credentials.data()),
                                                credentials.size(), reinterpret_cast<uint8_t*>(encoded.data())));
    // One value on one line: the encoder's line ends go.
    std::erase_if(encoded, [](char c) { return c == '\r' || c == '\n'; });
    return "Basic " + encoded;
}

// Returns an empty string for a scheme other than http and https. An absolute Location comes back
// as it stands, even if it leads from https to http, so the caller has to compare the schemes.
std::string resolveLocation(const UrlParts& base, std::string_view location) {
    location = trimBlanks(location);
    const size_t firstDelimiter = location.find_first_of("/?#");
    const size_t colon = location.find(':');
    if (colon != npos && colon < firstDelimiter && isSchemeName(location.substr(0, colon))) {
        const std::string_view scheme = location.substr(0, colon);
        if (!equalsNoCase(scheme, "http") && !equalsNoCase(scheme, "https")) return {};
        return std::string(location);
    }
    const std::string scheme = base.secure ? "https:" : "http:";
    // "//host/path" takes only its scheme from the base.
    if (location.substr(0, 2) == "//") return scheme + std::string(location);

    std::string resolved = urlText(UrlParts{true, base.secure, base.host, base.port, base.defaultPort, ""});
    const size_t baseQuery = base.target.find('?');
    const std::string_view basePath = std::string_view(base.target).substr(0, baseQuery);
    const size_t hash = location.find('#');
    // The fragment goes before the query is looked for, since a "?" inside a fragment starts no
    // query.
    if (hash != npos) location = location.substr(0, hash);
    const size_t query = location.find('?');
    const std::string_view refPath = location.substr(0, query);
    const std::string_view refQuery = query == npos ? std::string_view() : location.substr(query);
    if (refPath.empty()) {
        resolved += basePath;
        // With the base "/a/b?x=1", the reference "?p=2" gives "/a/b?p=2", while an empty one
        // keeps the base's own query and gives "/a/b?x=1".
        resolved += query == npos && baseQuery != npos ? std::string_view(base.target).substr(baseQuery) : refQuery;
        return resolved;
    }
    std::string merged;
    if (refPath[0] == '/') {
        merged = std::string(refPath);
    } else {
        const size_t lastSlash = basePath.rfind('/');
        // Keeps the base path up to and including its last slash: "/a/b/c" with "../d" merges to
        // "/a/b/../d", which then reduces to "/a/d".
        merged = std::string(basePath.substr(0, lastSlash == npos ? 0 : lastSlash + 1));
        if (merged.empty()) merged = "/";
        merged += refPath;
    }
    // The query is added only afterwards, so dots and slashes in it are left alone.
    resolved += removeDotSegments(merged);
    resolved += refQuery;
    return resolved;
}

std::optional<int> parseStatusLine(std::string_view line) {
    // "HTTP/1.1 200" is the shortest line accepted, 12 characters; the fixed positions read below
    // rely on this.
    if (line.size() < 12) return std::nullopt;
    if (line.substr(0, 8) != "HTTP/1.1" && line.substr(0, 8) != "HTTP/1.0") return std::nullopt;
    if (line[8] != ' ' || !isDigit(line[9]) || !isDigit(line[10]) || !isDigit(line[11])) return std::nullopt;
    // Refuses a fourth digit, as in "HTTP/1.1 2000", but lets the reason phrase be absent.
    if (line.size() > 12 && line[12] != ' ') return std::nullopt;
    return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

std::optional<uint64_t> parseLengthValue(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (!isDigit(c)) return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests value * 10 + digit against INT64_MAX without computing it, so nothing can
        // overflow: after 922337203685477580 a 7 is still accepted and an 8 is refused. The bound
        // keeps the count within the int64_t that cmdDownload prints.
        if (value > (uint64_t{INT64_MAX} - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Meant to be called again with all bytes so far whenever more arrive. atEnd says that no more
// will come, which settles how a final CR is read.
ResponseHead parseResponseHead(std::string_view bytes, bool atEnd) {
    ResponseHead head;
    // These faults are only noted here and reported at the blank line, so the remaining headers
    // are still read and bodyStart is set even for an invalid head.
    bool lengthInvalid = false;
    bool codingInvalid = false;
    size_t pos = 0;
    bool first = true;
    for (;;) {
        const size_t end = bytes.find_first_of("\r\n", pos);
        if (end == npos) return head;  // the line is not complete yet
        size_t next = end + 1;
        if (bytes[end] == '\r') {
            // If the blank line's CR were accepted at once, bodyStart would lie before its LF and
            // that LF would be stored as the first body byte.
            if (next == bytes.size() && !atEnd) return head;  // its LF may follow
            if (next < bytes.size() && bytes[next] == '\n') ++next;
        }
        const std::string_view line = bytes.substr(pos, end - pos);
        pos = next;
        if (first) {
            first = false;
            const std::optional<int> status = parseStatusLine(line);
            if (!status) {
                head.state = ResponseHead::State::Invalid;
                return head;
            }
            head.status = *status;
            continue;
        }
        if (line.empty()) {
            head.state = lengthInvalid || codingInvalid ? ResponseHead::State::Invalid : ResponseHead::State::Complete;
            // The offset just behind the blank line; any bytes from there on already belong to the
            // body.
            head.bodyStart = pos;
            return head;
        }
        if (startsWithNoCase(line, "transfer-encoding:")) {
            // A list of codings: chunked is the only one decoded, identity
            // changes nothing, any other would store encoded bytes.
            std::string_view list = line.substr(18);
            while (!list.empty()) {
                const size_t comma = list.find(',');
                const std::string_view coding = trimBlanks(list.substr(0, comma));
                if (equalsNoCase(coding, "chunked")) head.chunked = true;
                else if (!coding.empty() && !equalsNoCase(coding, "identity")) codingInvalid = true;
                // Must leave the loop before the removal below: npos + 1 wraps to 0, which would
                // remove nothing and repeat forever.
                if (comma == npos) break;
                list.remove_prefix(comma + 1);
            }
        } else if (startsWithNoCase(line, "content-length:")) {
            const std::optional<uint64_t> length = parseLengthValue(line.substr(15));
            // A repeated header is accepted when it gives the same length; two different lengths
            // leave the body's end in doubt and make the head invalid.
            if (!length || (head.contentLength && *head.contentLength != *length)) lengthInvalid = true;
            else head.contentLength = length;
        } else if (startsWithNoCase(line, "location:")) {
            // The first Location wins; later ones are ignored.
            if (!head.location) head.location = std::string(trimBlanks(line.substr(9)));
        }
    }
}

// Takes one step and returns how many bytes of input it used; the caller passes the rest again.
// "3\r\nabc\r\n0\r\n" takes five steps: 3 bytes of size line, 3 of data, the CR, the LF, and 3 for
// the last size line. data points into input, so it must be used before that buffer is reused. A
// return of 0 is no error by itself: state tells.
size_t chunkStep(ChunkDecoder& d, std::string_view input, std::string_view& data) {
    data = {};
    if (input.empty()) return 0;
    switch (d.state) {
    case ChunkDecoder::State::SizeLine: {
        const size_t lf = input.find('\n');
        const size_t take = lf == npos ? input.size() : lf;
        // Counts the pieces kept from earlier calls too, and is tested before the append, so a
        // line that never ends cannot grow the buffer beyond the limit.
        if (d.sizeLine.size() + take > kMaxChunkSizeLine) {
            d.state = ChunkDecoder::State::Failed;
            return take;
        }
        d.sizeLine.append(input.substr(0, take));
        // The line goes on in the next input; the part read so far waits in sizeLine.
        if (lf == npos) return take;
        const std::optional<uint64_t> size = chunkSize(d.sizeLine);
        d.sizeLine.clear();
        ++d.linesRead;
        if (!size) {
            d.state = ChunkDecoder::State::Failed;
        } else if (*size == 0) {
            // Decoding ends with the zero size line itself; trailer lines and the final blank line
            // are left unread.
            d.state = ChunkDecoder::State::Done;
        } else {
            d.remaining = *size;
            // Set by the first chunk that has data, so an empty body leaves it alone and can be
            // told apart.
            d.bodyStarted = true;
            d.state = ChunkDecoder::State::Data;
        }
        return take + 1;
    }
    case ChunkDecoder::State::Data: {
        // The comparison is made before the cast, so remaining is narrowed to size_t only when it
        // is no larger than the input.
        const size_t take = input.size() < d.remaining ? input.size() : static_cast<size_t>(d.remaining);
        data = input.substr(0, take);
        d.remaining -= take;
        // A size of 0 never leads to this state, so each step here uses at least one byte.
        if (d.remaining == 0) d.state = ChunkDecoder::State::DataCr;
        return take;
    }
    case ChunkDecoder::State::DataCr:
        // The line end behind the chunk data: CR LF or a lone LF.
        if (input[0] == '\r') d.state = ChunkDecoder::State::DataLf;
        else if (input[0] == '\n') d.state = ChunkDecoder::State::SizeLine;
        else d.state = ChunkDecoder::State::Failed;
        // On failure the offending byte is left unused, so the caller sees no progress and a
        // Failed state.
        return d.state == ChunkDecoder::State::Failed ? 0 : 1;
    case ChunkDecoder::State::DataLf:
        if (input[0] != '\n') {
            d.state = ChunkDecoder::State::Failed;
            return 0;
        }
        d.state = ChunkDecoder::State::SizeLine;
        return 1;
    // Both states are final: whatever input follows, nothing is used and no data is given out.
    case ChunkDecoder::State::Done:
    case ChunkDecoder::State::Failed:
        break;
    }
    return 0;
}

}  // namespace batkit::network
