#include "frontend/commands.h"
#include "frontend/numbers.h"
#include "system/download_win.h"
#include "system/http_transport_win.h"

namespace batkit {

// /download URL FILE
// Fetches URL with one plain HTTP/1.1 GET (no redirects followed) and
// stores the response body of a "200" or "302" reply in FILE, which is
// created or replaced only once the body starts.
// Prints the number of body bytes stored (also for a body cut short);
// "0" on every failure: no host in the URL, an https URL, no connection,
// no reply, another status, or a file that cannot be created.
void cmdDownload(Invocation& inv) {
    http::startSockets();
    inv.result = formatDecimal(http::downloadFile(inv.arg1, inv.arg2));
}

}  // namespace batkit
