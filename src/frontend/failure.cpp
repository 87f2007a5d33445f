/*
 * Keeps a run's first failure and maps system error codes to outcome classes and texts. noteFile
 * builds its words and hands them to noteSystem, which takes the class from outcomeOfSystemError;
 * both end in note, the one place here that writes the fields. The two text functions return
 * nullptr for codes they do not list, so a caller can go on to another source.
 */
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

// systemErrorText asks here only after the system's own message came out empty, so these words do
// not replace one the system has.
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
