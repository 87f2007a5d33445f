#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "system/download_win.h"
#include "system/http_transport_win.h"

namespace batkit {

// /download URL FILE
// Fetches URL with one HTTP/1.1 GET (no redirects followed) and stores the
// response body of a "200" or "302" reply in FILE, which is created or
// replaced only once the body starts. An https URL (default port 443) runs
// the same exchange over TLS 1.2 or newer, the server's certificate verified
// against the host name and the system's trusted roots.
// Prints the number of body bytes stored (also for a body cut short, or
// ended by a TLS error); "0" on every failure: no host in the URL, no
// connection, a failed handshake or certificate check, no reply, another
// status, or a file that cannot be created.
void cmdDownload(Invocation& inv) {
    http::startSockets();
    inv.result = formatDecimal(http::downloadFile(inv.arg1, inv.arg2));
}

}  // namespace batkit
