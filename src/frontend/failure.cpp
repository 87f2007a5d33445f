#include "frontend/failure.h"

#include "io/refusals.h"

namespace batkit {

void Failure::note(Outcome o, std::string words, uint32_t error) {
    // Turning away Done as well means that words and a code are stored only together with a real
    // failure.
    if (outcome != Outcome::Done || o == Outcome::Done) return;
    outcome = o;
    what = std::move(words);
    systemError = error;
}

// outcomeOfSystemError has no path that returns Done, so a code it does not list is still
// recorded, as Access.
void Failure::noteSystem(std::string words, uint32_t error) { note(outcomeOfSystemError(error), std::move(words), error); }

void Failure::noteFile(const char* verb, std::string_view name, uint32_t error) {
    // note would drop a later failure anyway; leaving here saves building its words.
    if (outcome != Outcome::Done) return;
    std::string words = "cannot ";
    words.append(verb).append(" \"").append(name).append("\"");
    noteSystem(std::move(words), error);
}

Outcome outcomeOfSystemError(uint32_t error) {
    // These exact codes must be tested before the ranges below: 11001 and 11004 lie in the sockets
    // range but mean NotFound, while 11002 falls through to Network.
    switch (error) {
    case 2:      // ERROR_FILE_NOT_FOUND
    case 3:      // ERROR_PATH_NOT_FOUND
    case 15:     // ERROR_INVALID_DRIVE
    case 53:     // ERROR_BAD_NETPATH
    case 67:     // ERROR_BAD_NET_NAME
    case 1168:   // ERROR_NOT_FOUND
    case 1400:   // ERROR_INVALID_WINDOW_HANDLE
    case 1813:   // ERROR_RESOURCE_TYPE_NOT_FOUND
    case 1814:   // ERROR_RESOURCE_NAME_NOT_FOUND
    case 11001:  // WSAHOST_NOT_FOUND
    case 11004:  // WSANO_DATA: the name is known but has no address
        return Outcome::NotFound;
    case 13:  // ERROR_INVALID_DATA
    case 23:  // ERROR_CRC
    case io::kRefusedEmpty:
        return Outcome::BadData;
    case 1223:  // ERROR_CANCELLED
        return Outcome::Cancelled;
    case io::kRefusedNoName:
        return Outcome::Usage;
    default:
        break;
    }
    if (error >= 10000 && error < 12000) return Outcome::Network;           // Windows Sockets
    if (error >= 12000 && error < 12200) return Outcome::Network;           // internet functions
    // The mask compares the upper 16 bits only, so 0x80092010, a revoked certificate, matches as
    // well as 0x80090331.
    if ((error & 0xFFFF0000u) == 0x80090000u) return Outcome::Network;      // security status (TLS)
    if ((error & 0xFFFF0000u) == 0x800B0000u) return Outcome::Network;      // certificate trust
    return Outcome::Access;
}

const char* ownErrorText(uint32_t error) {
    switch (error) {
    case io::kRefusedDevice: return "it is a device, not a disk file";
    case io::kRefusedFolder: return "it is a folder";
    case io::kRefusedEmpty: return "it is empty";
    case io::kRefusedTooLarge: return "it is larger than 2 GiB - 1 byte";
    case io::kRefusedReadOnly: return "it is read-only";
    case io::kRefusedNoName: return "no name was given";
    default: return nullptr;
    }
}

const char* fallbackErrorText(uint32_t error) {
    switch (error) {
    case 0x800B0101u: return "the certificate has expired or is not valid yet";
    case 0x800B0109u: return "the certificate chain ends in a root that is not trusted";
    case 0x800B010Au: return "the certificate chain is incomplete";
    case 0x800B010Fu: return "the certificate is for another host name";
    case 0x800B0110u: return "the certificate is not for servers";
    case 0x80092010u: return "the certificate was revoked";
    case 0x80096004u: return "the certificate's signature is not valid";
    case 0x80090331u: return "the server offers no TLS version or cipher in common (TLS 1.2 or newer is needed)";
    case 0x80090308u: return "the server's TLS message was invalid";
    // Windows Sockets codes a connection, a send, a receive or a name lookup can end with.
    case 10004: return "the call was interrupted";
    case 10013: return "access to the socket was denied";
    case 10022: return "an argument of the socket call was invalid";
    case 10024: return "too many sockets are open";
    case 10035: return "the operation would block";
    case 10036: return "an operation is already in progress";
    case 10037: return "the operation is already in progress";
    case 10038: return "the handle is no socket";
    case 10039: return "no destination address was given";
    case 10040: return "the message is too long";
    case 10043: return "the protocol is not supported";
    case 10044: return "the socket type is not supported";
    case 10045: return "the operation is not supported on this socket";
    case 10046: return "the protocol family is not supported";
    case 10047: return "the address family is not supported (no IPv6 or no IPv4 on this machine)";
    case 10048: return "the address is already in use";
    case 10049: return "the address is not valid here";
    case 10050: return "the network is down";
    case 10051: return "the network cannot be reached from here";
    case 10052: return "the network dropped the connection";
    case 10053: return "the connection was aborted on this machine";
    case 10054: return "the connection was reset by the peer";
    case 10055: return "no buffer space is left for sockets";
    case 10056: return "the socket is already connected";
    case 10057: return "the socket is not connected";
    case 10058: return "the connection was shut down";
    case 10060: return "the connection timed out";
    case 10061: return "the connection was refused";
    case 10064: return "the host is down";
    case 10065: return "no route leads to the host";
    case 10091: return "the network is not ready";
    case 10093: return "the socket layer was not started";
    case 11001: return "no such host is known";
    case 11002: return "the name server did not answer in time; try again later";
    case 11003: return "the name lookup failed for good";
    case 11004: return "the name is known but has no address";
    default: return nullptr;
    }
}

// An empty text still yields a pair of quotes, so the failure line shows that a value was empty.
std::string inQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

}  // namespace batkit
