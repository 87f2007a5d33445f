// /download: one file fetched over HTTP or HTTPS. The exchange itself
// (requests, replies, redirects) is pure code (network/download.h); the
// handler starts Windows Sockets and hands over the two arguments. It prints
// the number of body bytes stored, "0" on every failure, and records why;
// a failed download leaves the target file's old bytes and no temporary
// file.
#include <windows.h>

#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "io/file_io_win.h"
#include "settings/proxy_win.h"
#include "network/download_win.h"
#include "network/socket_win.h"

namespace batkit {

// /download url file [sha256]: fetches the URL with HTTP/1.1 GET (https
// over TLS 1.2 or newer, the server's certificate verified against the host
// name and the system's trusted roots), following up to ten redirects but
// never from https to http, and stores the final 200 response's body in the
// file. The URL is taken as passed: a host name beyond ASCII goes in its
// IDNA form, other characters beyond ASCII as percent-encoded UTF-8. The
// body goes into a temporary file beside the file that replaces it only
// once the whole body arrived. With a SHA-256 (64 hexadecimal digits in
// either case, spaces ignored) the file is replaced only when the body's
// digest, taken as it arrives, equals it; any other non-empty sha256, a
// file that cannot be replaced (a folder, a device, a read-only file), and
// a proxy variable that cannot be used print "0" before a connection is
// made. Prints the number of body bytes stored; "0" on every failure, and
// the file then keeps its old bytes.
void cmdDownload(Invocation& inv) {
    inv.result = "0";
    std::optional<network::Sha256Digest> expected;
    if (!inv.arg3.empty()) {
        expected = network::parseSha256Digest(inv.arg3);
        if (!expected) return inv.fail(Outcome::Usage, inQuotes(inv.arg3) + " is no SHA-256 (64 hexadecimal digits)");
    }
    if (inv.wide2.empty()) return inv.fail(Outcome::Usage, "no file was given");
    if (io::refusedAsTarget(inv.wide2)) return inv.failFile("write", inv.arg2, GetLastError());
    // A proxy variable that cannot be used stops the download before it
    // connects, whatever route its URL would take.
    if (const std::optional<std::string> refused = settings::refusedProxyReason())
        return inv.fail(Outcome::Usage, *refused);
    // The limits of the exchange: the defaults, which no setting changes yet.
    const network::NetworkLimits limits;
    network::startSockets();
    inv.result = formatDecimal(
        static_cast<int64_t>(network::downloadFile(inv.wide1, inv.wide2, expected, limits, inv.failure).value_or(0)));
}

}  // namespace batkit
