// /download: one file fetched over HTTP or HTTPS. The exchange itself
// (requests, replies, redirects) is pure code (system/download.h); the
// handler starts Windows Sockets and hands over the two arguments. It prints
// the number of body bytes stored, "0" on every failure, and records why;
// a failed download leaves the target file's old bytes and no temporary
// file.
#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "settings/proxy_win.h"
#include "system/download_win.h"
#include "system/socket_win.h"

namespace batkit {

// /download url file: fetches the URL with HTTP/1.1 GET (https over TLS 1.2
// or newer, the server's certificate verified against the host name and the
// system's trusted roots), following up to ten redirects but never from
// https to http, and stores the final 200 response's body in the file. The
// body goes into a temporary file beside it that replaces it only once the
// whole body arrived. With a SHA-256 (arg3, 64 hexadecimal digits in either
// case) the file is replaced only when the body's digest, taken as it
// arrives, equals it; any other non-empty arg3, and a proxy variable that
// cannot be used, print "0" before a connection is made. Prints the number
// of body bytes stored; "0" on every failure, and the file then keeps its
// old bytes.
void cmdDownload(Invocation& inv) {
    std::optional<system::Sha256Digest> expected;
    if (!inv.arg3.empty()) {
        expected = system::parseSha256Digest(inv.arg3);
        if (!expected) {
            inv.result = "0";
            inv.fail(Outcome::Usage, inQuotes(inv.arg3) + " is no SHA-256 (64 hexadecimal digits)");
            return;
        }
    }
    if (inv.wide2.empty()) {
        inv.result = "0";
        inv.fail(Outcome::Usage, "no file was given");
        return;
    }
    // A proxy variable that cannot be used stops the download before it
    // connects, whatever route its URL would take.
    if (const std::optional<std::string> refused = settings::refusedProxyReason()) {
        inv.result = "0";
        inv.fail(Outcome::Usage, *refused);
        return;
    }
    system::startSockets();
    inv.result = formatDecimal(
        static_cast<int64_t>(system::downloadFile(inv.text(1), inv.wide2, expected, inv.failure).value_or(0)));
}

}  // namespace batkit
