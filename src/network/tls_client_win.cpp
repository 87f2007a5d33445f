#include "network/tls_client_win.h"

#include <algorithm>
#include <cstring>

#include "win32/certificate.h"
#include "win32/wide_text.h"

namespace batkit::network {
namespace {

// TLS 1.2 and 1.3; nothing older is ever offered.
constexpr DWORD kModernProtocols = SP_PROT_TLS1_2_CLIENT | SP_PROT_TLS1_3_CLIENT;
constexpr DWORD kContextRequest = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                                  ISC_REQ_EXTENDED_ERROR | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM |
                                  ISC_REQ_USE_SUPPLIED_CREDS;
// Room for received records: many full records per receive keeps the
// number of receive calls (costly on some systems) low on fast links; a
// handshake with a long certificate chain may grow it up to the cap.
constexpr std::size_t kIncomingInitial = 1024 * 1024;
constexpr std::size_t kIncomingCap = 4 * 1024 * 1024;

enum class ReadOutcome { Data, TimedOut, Closed };

// Moves the undecrypted bytes to the front of the incoming buffer.
void compactIncoming(TlsSession& session) {
    if (session.incomingStart == 0) return;
    std::memmove(session.incoming.data(), session.incoming.data() + session.incomingStart, session.incomingLength);
    session.incomingStart = 0;
}

// Appends what one receive brings to the incoming buffer. The socket does
// not block: what is already there is taken at once; otherwise it waits up
// to `waitMs` for more (0: only what is there).
ReadOutcome readMore(TlsSession& session, unsigned waitMs) {
    compactIncoming(session);
    if (session.incomingLength == session.incoming.size()) {
        if (session.incoming.size() >= kIncomingCap) return ReadOutcome::Closed;
        session.incoming.resize(std::min(kIncomingCap, session.incoming.size() * 2));
    }
    const std::size_t room = session.incoming.size() - session.incomingLength;
    std::size_t got = 0;
    switch (receiveWithin(session.socket, session.incoming.data() + session.incomingLength, room, waitMs, got)) {
        case SocketRead::Data:
            session.incomingLength += got;
            return ReadOutcome::Data;
        case SocketRead::TimedOut:
            return ReadOutcome::TimedOut;
        case SocketRead::Closed:
        case SocketRead::Broken:
            break;
    }
    return ReadOutcome::Closed;
}

// Sends raw bytes within what is left until the deadline.
bool sendRaw(TlsSession& session, const char* data, std::size_t length, ULONGLONG deadline) {
    return sendAllWithin(session.socket, data, length, remainingMs(deadline));
}

// Sends a token the security package produced (none, or an empty one,
// sends nothing); its owner frees it.
bool sendToken(TlsSession& session, const win32::ContextBuffer& token, unsigned long size, ULONGLONG deadline) {
    return !token || size == 0 || sendRaw(session, static_cast<const char*>(token.get()), size, deadline);
}

// Keeps only the bytes the package did not consume: `extra` bytes at the
// end of the incoming buffer move to its front.
void keepExtra(TlsSession& session, const SecBuffer* extra) {
    if (extra != nullptr && extra->cbBuffer > 0 && extra->cbBuffer <= session.incomingLength) {
        std::memmove(session.incoming.data(), session.incoming.data() + session.incomingLength - extra->cbBuffer,
                     extra->cbBuffer);
        session.incomingLength = extra->cbBuffer;
    } else {
        session.incomingLength = 0;
    }
}

// Drives InitializeSecurityContextA until the context is complete, feeding
// it what is in the incoming buffer and reading more when it asks for it.
// Used for the first handshake and for the messages the server sends after
// it (TLS 1.3 tickets and key updates arrive as renegotiation requests).
bool continueHandshake(TlsSession& session, ULONGLONG deadline, bool readFirst) {
    bool needRead = readFirst;
    for (;;) {
        if (needRead && readMore(session, remainingMs(deadline)) != ReadOutcome::Data) {
            if (session.handshakeError == 0) session.handshakeError = remainingMs(deadline) == 0 ? WSAETIMEDOUT : WSAECONNRESET;
            return false;
        }
        needRead = false;

        SecBuffer in[2]{};
        in[0].BufferType = SECBUFFER_TOKEN;
        in[0].pvBuffer = session.incoming.data();
        in[0].cbBuffer = static_cast<unsigned long>(session.incomingLength);
        in[1].BufferType = SECBUFFER_EMPTY;
        SecBufferDesc inDesc{SECBUFFER_VERSION, 2, in};
        SecBuffer out[1]{};
        out[0].BufferType = SECBUFFER_TOKEN;
        SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
        unsigned long attributes = 0;
        SECURITY_STATUS status = InitializeSecurityContextA(
            session.credentials.get(), session.context.get(), const_cast<char*>(session.host.c_str()),
            kContextRequest, 0, 0, &inDesc, 0, nullptr, &outDesc, &attributes, nullptr);
        const win32::ContextBuffer token(out[0].pvBuffer);

        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            needRead = true;
            continue;
        }
        // A token is sent even with an error: it carries the alert.
        bool sent = sendToken(session, token, out[0].cbBuffer, deadline);
        if (FAILED(status) && session.handshakeError == 0) session.handshakeError = static_cast<DWORD>(status);
        if (FAILED(status) || !sent) return false;
        if (remainingMs(deadline) == 0) {
            session.handshakeError = WSAETIMEDOUT;
            return false;
        }
        // The server asked for a client certificate: go on without one,
        // with the same input.
        if (status == SEC_I_INCOMPLETE_CREDENTIALS) continue;
        keepExtra(session, in[1].BufferType == SECBUFFER_EXTRA ? &in[1] : nullptr);
        if (status == SEC_E_OK) return true;
        if (status != SEC_I_CONTINUE_NEEDED) return false;
        needRead = session.incomingLength == 0;
    }
}

// The platform's chain building and SSL policy: trusted root, validity
// period, server-authentication usage and the host name.
bool verifyServerCertificate(TlsSession& session) {
    PCCERT_CONTEXT remote = nullptr;
    if (QueryContextAttributesA(session.context.get(), SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote) != SEC_E_OK)
        return false;
    const win32::Certificate certificate(remote);
    if (!certificate) return false;

    LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof chainPara;
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
    PCCERT_CHAIN_CONTEXT built = nullptr;
    if (!CertGetCertificateChain(nullptr, certificate.get(), nullptr, certificate.get()->hCertStore, &chainPara, 0,
                                 nullptr, &built))
        return false;
    const win32::CertificateChain chain(built);
    if (!chain) return false;

    std::wstring wideHost = win32::toWide(session.host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.fdwChecks = 0;  // every check
    ssl.pwszServerName = wideHost.data();
    CERT_CHAIN_POLICY_PARA policyPara{};
    policyPara.cbSize = sizeof policyPara;
    policyPara.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS policyStatus{};
    policyStatus.cbSize = sizeof policyStatus;
    if (wideHost.empty() ||
        !CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policyPara, &policyStatus))
        return false;
    // The reason, for the failure line: the policy's, else the chain's.
    const DWORD trust = chain.get()->TrustStatus.dwErrorStatus;
    DWORD error = policyStatus.dwError;
    if (error == 0) {
        if (trust & CERT_TRUST_IS_UNTRUSTED_ROOT) error = static_cast<DWORD>(CERT_E_UNTRUSTEDROOT);
        else if (trust & CERT_TRUST_IS_NOT_TIME_VALID) error = static_cast<DWORD>(CERT_E_EXPIRED);
        else if (trust & CERT_TRUST_IS_NOT_SIGNATURE_VALID) error = static_cast<DWORD>(TRUST_E_CERT_SIGNATURE);
        else if (trust & CERT_TRUST_IS_PARTIAL_CHAIN) error = static_cast<DWORD>(CERT_E_CHAINING);
        else if (trust & CERT_TRUST_IS_NOT_VALID_FOR_USAGE) error = static_cast<DWORD>(CERT_E_WRONG_USAGE);
        else if (trust & CERT_TRUST_IS_REVOKED) error = static_cast<DWORD>(CRYPT_E_REVOKED);
    }
    session.handshakeError = error;
    return error == 0;
}

bool acquireCredentials(TlsSession& session) {
    auto acquire = [&](void* credentialData) {
        TimeStamp expiry{};
        SECURITY_STATUS status =
            AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr,
                                      credentialData, nullptr, nullptr, session.credentials.put(), &expiry);
        if (status != SEC_E_OK) session.credentials.release();  // nothing was made
        return status == SEC_E_OK;
    };
    // The chain is verified explicitly after the handshake (the same way on
    // every system); no client certificate is ever offered.
    const DWORD flags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS | SCH_USE_STRONG_CRYPTO;
    // TLS 1.2 and 1.3 where the system takes the newer credentials (the
    // older ones can enable at most TLS 1.2 there): everything older is
    // switched off, and the system picks the highest version both ends speak.
    TLS_PARAMETERS parameters{};
    parameters.grbitDisabledProtocols =
        SP_PROT_SSL2_CLIENT | SP_PROT_SSL3_CLIENT | SP_PROT_TLS1_0_CLIENT | SP_PROT_TLS1_1_CLIENT;
    SCH_CREDENTIALS credentials{};
    credentials.dwVersion = SCH_CREDENTIALS_VERSION;
    credentials.dwFlags = flags;
    credentials.cTlsParameters = 1;
    credentials.pTlsParameters = &parameters;
    if (acquire(&credentials)) return true;
    // Systems before them take the older credentials, with TLS 1.2.
    SCHANNEL_CRED schannel{};
    schannel.dwVersion = SCHANNEL_CRED_VERSION;
    schannel.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    schannel.dwFlags = flags;
    return acquire(&schannel);
}

bool negotiatedModernProtocol(TlsSession& session) {
    SecPkgContext_ConnectionInfo info{};
    if (QueryContextAttributesA(session.context.get(), SECPKG_ATTR_CONNECTION_INFO, &info) != SEC_E_OK) return false;
    return (info.dwProtocol & kModernProtocols) != 0;
}

// Frees the context and the credentials of a session whose handshake
// failed: it is unusable from here on.
void abandon(TlsSession& session) {
    session.context.reset();
    session.credentials.reset();
    session.established = false;
    session.ended = true;
}

// Sends close_notify once, best effort: what the socket does not take at
// once is dropped.
void sendCloseNotify(TlsSession& session) {
    DWORD type = SCHANNEL_SHUTDOWN;
    SecBuffer control{sizeof type, SECBUFFER_TOKEN, &type};
    SecBufferDesc controlDesc{SECBUFFER_VERSION, 1, &control};
    if (ApplyControlToken(session.context.get(), &controlDesc) != SEC_E_OK) return;
    SecBuffer out[1]{};
    out[0].BufferType = SECBUFFER_TOKEN;
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
    unsigned long attributes = 0;
    SECURITY_STATUS status = InitializeSecurityContextA(
        session.credentials.get(), session.context.get(), const_cast<char*>(session.host.c_str()), kContextRequest, 0,
        0, nullptr, 0, nullptr, &outDesc, &attributes, nullptr);
    const win32::ContextBuffer token(out[0].pvBuffer);
    if (status == SEC_E_OK) sendToken(session, token, out[0].cbBuffer, deadlineAfter(0));
}

// Decrypts one record from the incoming buffer into the plain buffer.
enum class DecryptOutcome { Plain, NeedMore, Ended, Failed };

DecryptOutcome decryptOne(TlsSession& session, ULONGLONG deadline) {
    // One whole record at a time (5-byte header with its length): the
    // package's cost per call grows with the buffer it is handed.
    if (session.incomingLength < 5) return DecryptOutcome::NeedMore;
    char* record = session.incoming.data() + session.incomingStart;
    const auto* header = reinterpret_cast<const unsigned char*>(record);
    std::size_t recordLength = 5 + (static_cast<std::size_t>(header[3]) << 8 | header[4]);
    if (recordLength > session.incomingLength) return DecryptOutcome::NeedMore;
    std::size_t after = session.incomingLength - recordLength;  // further records, untouched
    SecBuffer buffers[4]{};
    buffers[0].BufferType = SECBUFFER_DATA;
    buffers[0].pvBuffer = record;
    buffers[0].cbBuffer = static_cast<unsigned long>(recordLength);
    buffers[1].BufferType = SECBUFFER_EMPTY;
    buffers[2].BufferType = SECBUFFER_EMPTY;
    buffers[3].BufferType = SECBUFFER_EMPTY;
    SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
    // The record's outer content type: 21 is an alert (TLS 1.2 shows it).
    bool alertRecord = header[0] == 21;
    SECURITY_STATUS status = DecryptMessage(session.context.get(), &desc, 0, nullptr);
    if (status == SEC_E_INCOMPLETE_MESSAGE) return DecryptOutcome::NeedMore;
    if (status != SEC_E_OK && status != SEC_I_RENEGOTIATE && status != SEC_I_CONTEXT_EXPIRED)
        return DecryptOutcome::Failed;

    SecBuffer* data = nullptr;
    SecBuffer* extra = nullptr;
    for (SecBuffer& b : buffers) {
        if (b.BufferType == SECBUFFER_DATA && data == nullptr) data = &b;
        if (b.BufferType == SECBUFFER_EXTRA && extra == nullptr) extra = &b;
    }
    // The plain text lies inside the incoming buffer: copy it out before the
    // remaining records move to the front.
    session.plainStart = 0;
    session.plainEnd = 0;
    if (data != nullptr && data->cbBuffer > 0) {
        if (session.plain.size() < data->cbBuffer) session.plain.resize(data->cbBuffer);
        std::memcpy(session.plain.data(), data->pvBuffer, data->cbBuffer);
        session.plainEnd = data->cbBuffer;
    }
    std::size_t unused = (extra != nullptr && extra->cbBuffer <= recordLength ? extra->cbBuffer : 0) + after;
    session.incomingStart += session.incomingLength - unused;
    session.incomingLength = unused;

    // Some Schannel versions report close_notify as success with no data
    // instead of SEC_I_CONTEXT_EXPIRED; a fatal alert fails decryption.
    if (status == SEC_E_OK && alertRecord && session.plainEnd == 0) status = SEC_I_CONTEXT_EXPIRED;
    if (status == SEC_I_CONTEXT_EXPIRED) {
        session.ended = true;  // close_notify: an orderly end of the stream
        session.closeNotified = true;
        return session.plainEnd > 0 ? DecryptOutcome::Plain : DecryptOutcome::Ended;
    }
    if (status == SEC_I_RENEGOTIATE) {
        // Post-handshake messages: the package takes them as handshake input.
        compactIncoming(session);
        if (!continueHandshake(session, deadline, false)) {
            session.failed = true;
            session.ended = true;
            return session.plainEnd > 0 ? DecryptOutcome::Plain : DecryptOutcome::Failed;
        }
    }
    return session.plainEnd > 0 ? DecryptOutcome::Plain : DecryptOutcome::NeedMore;
}

}  // namespace

ByteTransport tlsTransport(TlsSession& session) {
    ByteTransport t;
    t.sendAll = [&session](const char* data, std::size_t size, unsigned limitMs) {
        return tlsSendAll(session, data, size, limitMs);
    };
    t.receive = [&session](char* into, std::size_t capacity, unsigned waitMs, bool& closed) {
        std::size_t got = tlsReceive(session, into, capacity, waitMs);
        // Only close_notify ends the stream in order: a TCP close without it
        // may be an attacker cutting the data short.
        closed = got == 0 && session.closeNotified && !session.failed;
        return got;
    };
    return t;
}

TlsSession::~TlsSession() {
    if (established && context) sendCloseNotify(*this);
}

bool tlsHandshake(TlsSession& session, SOCKET socket, const std::string& host, unsigned timeoutMs) {
    ULONGLONG deadline = deadlineAfter(timeoutMs);
    session.socket = socket;
    session.host = host;
    session.incoming.assign(kIncomingInitial, 0);
    session.incomingStart = 0;
    session.incomingLength = 0;
    if (host.empty() || !acquireCredentials(session)) {
        SetLastError(static_cast<DWORD>(SEC_E_NO_CREDENTIALS));
        return false;
    }

    // The first call makes the ClientHello, with the host as server name.
    SecBuffer out[1]{};
    out[0].BufferType = SECBUFFER_TOKEN;
    SecBufferDesc outDesc{SECBUFFER_VERSION, 1, out};
    unsigned long attributes = 0;
    SECURITY_STATUS status = InitializeSecurityContextA(
        session.credentials.get(), nullptr, const_cast<char*>(session.host.c_str()), kContextRequest, 0, 0, nullptr,
        0, session.context.put(), &outDesc, &attributes, nullptr);
    const win32::ContextBuffer hello(out[0].pvBuffer);
    if (FAILED(status)) session.context.release();  // nothing was made
    if (status != SEC_I_CONTINUE_NEEDED) {
        abandon(session);
        SetLastError(static_cast<DWORD>(FAILED(status) ? status : SEC_E_INTERNAL_ERROR));
        return false;
    }
    session.handshakeError = 0;
    bool done = sendToken(session, hello, out[0].cbBuffer, deadline) && continueHandshake(session, deadline, true);
    if (done && !negotiatedModernProtocol(session)) {
        session.handshakeError = static_cast<DWORD>(SEC_E_ALGORITHM_MISMATCH);  // older than TLS 1.2
        done = false;
    }
    done = done && verifyServerCertificate(session) &&
           QueryContextAttributesA(session.context.get(), SECPKG_ATTR_STREAM_SIZES, &session.sizes) == SEC_E_OK &&
           session.sizes.cbMaximumMessage != 0;
    if (!done) {
        abandon(session);
        SetLastError(session.handshakeError != 0 ? session.handshakeError : static_cast<DWORD>(SEC_E_INTERNAL_ERROR));
        return false;
    }
    session.outgoing.resize(session.sizes.cbHeader + session.sizes.cbMaximumMessage + session.sizes.cbTrailer);
    session.established = true;
    session.ended = false;
    session.failed = false;
    return true;
}

bool tlsSendAll(TlsSession& session, const char* data, std::size_t length, unsigned timeoutMs) {
    if (!session.established) return false;
    ULONGLONG deadline = deadlineAfter(timeoutMs);
    while (length > 0) {
        std::size_t piece = std::min<std::size_t>(length, session.sizes.cbMaximumMessage);
        char* record = session.outgoing.data();
        std::memcpy(record + session.sizes.cbHeader, data, piece);
        SecBuffer buffers[4]{};
        buffers[0] = {session.sizes.cbHeader, SECBUFFER_STREAM_HEADER, record};
        buffers[1] = {static_cast<unsigned long>(piece), SECBUFFER_DATA, record + session.sizes.cbHeader};
        buffers[2] = {session.sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, record + session.sizes.cbHeader + piece};
        buffers[3] = {0, SECBUFFER_EMPTY, nullptr};
        SecBufferDesc desc{SECBUFFER_VERSION, 4, buffers};
        if (EncryptMessage(session.context.get(), 0, &desc, 0) != SEC_E_OK) {
            session.failed = true;
            return false;
        }
        std::size_t total = buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer;
        if (!sendRaw(session, record, total, deadline)) return false;
        data += piece;
        length -= piece;
    }
    return true;
}

std::size_t tlsReceive(TlsSession& session, char* buffer, std::size_t maximum, unsigned waitMs) {
    ULONGLONG deadline = deadlineAfter(waitMs);
    std::size_t delivered = 0;
    for (;;) {
        if (session.plainStart < session.plainEnd) {
            std::size_t n = std::min(maximum - delivered, session.plainEnd - session.plainStart);
            std::memcpy(buffer + delivered, session.plain.data() + session.plainStart, n);
            session.plainStart += n;
            delivered += n;
        }
        if (delivered == maximum || !session.established || session.ended) return delivered;
        // Once something is delivered, only records already received (or
        // arriving without a wait) are added to it.
        if (session.incomingLength > 0) {
            DecryptOutcome outcome = decryptOne(session, deadline);
            if (outcome == DecryptOutcome::Plain) continue;
            if (outcome == DecryptOutcome::Ended) return delivered;
            if (outcome == DecryptOutcome::Failed) {
                session.failed = true;
                session.ended = true;
                return delivered;
            }
        }
        ReadOutcome read = readMore(session, delivered > 0 ? 0u : remainingMs(deadline));
        if (read == ReadOutcome::TimedOut) return delivered;
        if (read == ReadOutcome::Closed) {
            // The stream ended without close_notify, possibly inside a record
            // (or a record grew beyond any sane size).
            session.ended = true;
            session.failed = session.incomingLength > 0;
            return delivered;
        }
    }
}

}  // namespace batkit::network
