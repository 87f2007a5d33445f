#include "system/http.h"


namespace batkit::http {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != prefix[i]) return false;
    return true;
}

bool containsNoCase(std::string_view text, std::string_view word) {
    for (size_t i = 0; i + word.size() <= text.size(); ++i)
        if (startsWithNoCase(text.substr(i), word)) return true;
    return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Parses the chunk-size line (without its LF): blanks, hexadecimal digits,
// anything after them ignored. Nothing when there are no digits or the
// value leaves the signed 32-bit range.
std::optional<uint32_t> chunkSize(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && (isBlank(line[i]) || line[i] == '\r')) ++i;
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < line.size() && hexValue(line[i]) >= 0; ++i, ++digits) {
        value = value * 16 + static_cast<uint64_t>(hexValue(line[i]));
        if (value > INT32_MAX) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

UrlParts splitUrl(std::string_view url) {
    UrlParts parts;
    size_t marker = url.find("://");
    if (marker == std::string_view::npos) return parts;
    parts.secure = marker == 5 && startsWithNoCase(url, "https");
    parts.defaultPort = parts.secure ? 443 : 80;
    parts.port = parts.defaultPort;
    std::string_view rest = url.substr(marker + 3);
    size_t slash = rest.find('/');
    size_t at = rest.find('@');
    if (at != std::string_view::npos && (slash == std::string_view::npos || at < slash)) {
        rest.remove_prefix(at + 1);
        slash = rest.find('/');
    }
    std::string_view authority = slash == std::string_view::npos ? rest : rest.substr(0, slash);
    if (slash != std::string_view::npos) parts.path = std::string(rest.substr(slash + 1));
    size_t colon = authority.find(':');
    parts.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
        std::string_view portText = authority.substr(colon + 1);
        uint32_t value = 0;
        size_t digits = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') break;
            value = (value * 10 + static_cast<uint32_t>(c - '0')) & 0xFFFF;  // kept as 16 bits
            ++digits;
        }
        // An empty port text keeps the default; other text is read as written.
        if (!portText.empty()) parts.port = digits ? static_cast<uint16_t>(value) : 0;
    }
    parts.hasHost = !parts.host.empty();
    return parts;
}

std::string buildRequest(const UrlParts& url) {
    std::string request;
    request.reserve(80 + url.path.size() + url.host.size());
    request += "GET /";
    request += url.path;
    request += " HTTP/1.1\r\nAccept: */*\r\nHost: ";
    request += url.host;
    if (url.port != url.defaultPort) {
        request += ':';
        request += std::to_string(url.port);
    }
    request += "\r\nConnection: close\r\n\r\n";
    return request;
}

std::optional<int32_t> parseLengthValue(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    int64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    return static_cast<int32_t>(value);
}

ResponseHead parseResponseHead(std::string_view bytes, bool atEnd) {
    ResponseHead head;
    size_t pos = 0;
    bool first = true;
    for (;;) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) return head;  // the line is not complete yet
        size_t next = end + 1;
        if (bytes[end] == '\r') {
            if (next == bytes.size() && !atEnd) return head;  // its LF may follow
            if (next < bytes.size() && bytes[next] == '\n') ++next;
        }
        std::string_view line = bytes.substr(pos, end - pos);
        pos = next;
        if (first) {
            first = false;
            if (line.find("200") == std::string_view::npos && line.find("302") == std::string_view::npos) {
                head.state = ResponseHead::State::Refused;
                return head;
            }
            continue;
        }
        if (line.empty()) {
            head.state = ResponseHead::State::Accepted;
            head.bodyStart = pos;
            return head;
        }
        if (startsWithNoCase(line, "transfer-encoding:")) {
            if (containsNoCase(line.substr(18), "chunked")) head.chunked = true;
        } else if (startsWithNoCase(line, "content-length:")) {
            head.contentLength = parseLengthValue(line.substr(15));
        }
    }
}

size_t chunkStep(ChunkDecoder& d, std::string_view input, std::string_view& data) {
    data = {};
    if (input.empty() || d.state == ChunkDecoder::State::Done) return 0;
    switch (d.state) {
    case ChunkDecoder::State::SizeLine: {
        size_t lf = input.find('\n');
        size_t take = lf == std::string_view::npos ? input.size() : lf;
        if (d.sizeLine.size() + take > kMaxChunkSizeLine) {
            d.state = ChunkDecoder::State::Done;
            return take;
        }
        d.sizeLine.append(input.substr(0, take));
        if (lf == std::string_view::npos) return take;
        std::optional<uint32_t> size = chunkSize(d.sizeLine);
        d.sizeLine.clear();
        ++d.linesRead;
        if (!size || *size == 0) {
            d.state = ChunkDecoder::State::Done;
        } else {
            d.remaining = *size;
            d.bodyStarted = true;
            d.state = ChunkDecoder::State::Data;
        }
        return take + 1;
    }
    case ChunkDecoder::State::Data: {
        size_t take = input.size() < d.remaining ? input.size() : d.remaining;
        data = input.substr(0, take);
        d.remaining -= static_cast<uint32_t>(take);
        if (d.remaining == 0) d.state = ChunkDecoder::State::DataCr;
        return take;
    }
    case ChunkDecoder::State::DataCr:
        // The CR LF behind the chunk data; a missing one is tolerated.
        if (input[0] == '\r') {
            d.state = ChunkDecoder::State::DataLf;
            return 1;
        }
        d.state = ChunkDecoder::State::SizeLine;
        return input[0] == '\n' ? 1 : 0;
    case ChunkDecoder::State::DataLf:
        d.state = ChunkDecoder::State::SizeLine;
        return input[0] == '\n' ? 1 : 0;
    case ChunkDecoder::State::Done:
        break;
    }
    return 0;
}

}  // namespace batkit::http
