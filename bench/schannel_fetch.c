/* schannel_fetch: the smallest straightforward HTTPS download over the
 * system's Schannel, the yardstick of the HTTPS row of bench/download.
 *
 *   schannel_fetch.exe HOST PORT PATH OUTPUT
 *
 * One blocking socket: the TLS 1.2 handshake with the host as server name,
 * the server's chain verified against the host and the trusted roots (as
 * batkit does), one GET, then receives of up to 1 MiB, one record per
 * DecryptMessage call, decrypted in place, and its plain text written to
 * OUTPUT after the response head in blocks of up to 1 MiB. Prints the number of body bytes written; exits with 1 on
 * any failure. For measurements only: no redirects, no time limits. */
#define SECURITY_WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <schannel.h>
#include <security.h>
#include <stdio.h>
#include <string.h>

#define BLOCK (1024 * 1024)

/* main opens the socket, handshake fills cred and ctx, and verified and main's encrypt and decrypt
   calls then work on that same ctx. */
static SOCKET s = INVALID_SOCKET;
static CredHandle cred;
static CtxtHandle ctx;
static char* in;
static size_t inStart, inLength; /* undecrypted bytes: in[inStart, inStart + inLength) */

/* send may accept only part of the bytes, so the loop advances p until nothing is left. A length
   of 0 succeeds without a call. */
static int sendAll(const char* p, size_t n) {
    while (n > 0) {
        int k = send(s, p, (int)n, 0);
        if (k <= 0) return 0;
        p += k;
        n -= (size_t)k;
    }
    return 1;
}

/* Moves the pending bytes to the front, then appends one recv of up to 1 MiB. Gives 0 on a closed
   connection, an error or a backlog of 4 MiB. Pointers into in taken before the call are stale
   afterwards. */
static int receiveMore(void) {
    int k;
    /* main allocates 5 MiB, so with less than 4 MiB pending a full 1 MiB receive still fits behind
       it. */
    if (inLength >= 4 * BLOCK) return 0;
    memmove(in, in + inStart, inLength);
    inStart = 0;
    k = recv(s, in + inLength, BLOCK, 0);
    if (k <= 0) return 0;
    inLength += (size_t)k;
    return 1;
}

/* Exchanges tokens with the server until Schannel reports SEC_E_OK, leaving a usable ctx. The
   server's chain is not judged here, so verified must pass before any request goes out. */
static int handshake(const char* host) {
    SCHANNEL_CRED sc;
    SecBuffer out = {0, SECBUFFER_TOKEN, NULL}, inBuf[2];
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out}, inDesc = {SECBUFFER_VERSION, 2, inBuf};
    /* With ISC_REQ_ALLOCATE_MEMORY Schannel allocates each output token itself, which is why out
       starts with a null pointer and sent tokens go to FreeContextBuffer. */
    DWORD flags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY |
                  ISC_REQ_STREAM | ISC_REQ_USE_SUPPLIED_CREDS;
    unsigned long attributes;
    TimeStamp expiry;
    SECURITY_STATUS status;
    memset(&sc, 0, sizeof sc);
    sc.dwVersion = SCHANNEL_CRED_VERSION;
    sc.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
    /* Manual validation turns off Schannel's own chain check, and NO_DEFAULT_CREDS keeps it from
       picking a client certificate by itself. */
    sc.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
    if (AcquireCredentialsHandleA(NULL, (char*)UNISP_NAME_A, SECPKG_CRED_OUTBOUND, NULL, &sc, NULL, NULL, &cred,
                                  &expiry) != SEC_E_OK)
        return 0;
    /* The first call has no context and no input: it creates ctx and produces the opening token.
       Later calls pass ctx back in with the server's bytes. */
    status = InitializeSecurityContextA(&cred, NULL, (char*)host, flags, 0, 0, NULL, 0, &ctx, &outDesc, &attributes,
                                        &expiry);
    if (status != SEC_I_CONTINUE_NEEDED || !sendAll(out.pvBuffer, out.cbBuffer)) return 0;
    FreeContextBuffer(out.pvBuffer);
    for (;;) {
        /* Receives only when nothing is pending; blocking while leftover bytes hold the next
           message could wait forever. */
        if (inLength == 0 && !receiveMore()) return 0;
        inBuf[0].BufferType = SECBUFFER_TOKEN;
        /* Reading from in itself relies on inStart being 0, which receiveMore and the move below
           both preserve. */
        inBuf[0].pvBuffer = in;
        inBuf[0].cbBuffer = (unsigned long)inLength;
        /* Schannel turns this empty second buffer into SECBUFFER_EXTRA when input is left over. */
        inBuf[1].BufferType = SECBUFFER_EMPTY;
        inBuf[1].pvBuffer = NULL;
        inBuf[1].cbBuffer = 0;
        out.BufferType = SECBUFFER_TOKEN;
        out.pvBuffer = NULL;
        out.cbBuffer = 0;
        status = InitializeSecurityContextA(&cred, &ctx, (char*)host, flags, 0, 0, &inDesc, 0, NULL, &outDesc,
                                            &attributes, &expiry);
        /* An incomplete message consumes nothing, so the next round offers the same bytes again
           with the new ones appended. */
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            if (!receiveMore()) return 0;
            continue;
        }
        if (out.pvBuffer && out.cbBuffer > 0) {
            if (!sendAll(out.pvBuffer, out.cbBuffer)) return 0;
            FreeContextBuffer(out.pvBuffer);
        }
        /* The extra count measures unused bytes at the end of the input. With 3000 bytes in and
           500 extra, bytes 2500 to 2999 move to the front and inLength becomes 500. */
        if (inBuf[1].BufferType == SECBUFFER_EXTRA) {
            memmove(in, in + inLength - inBuf[1].cbBuffer, inBuf[1].cbBuffer);
            inLength = inBuf[1].cbBuffer;
        } else {
            inLength = 0;
        }
        /* Tested after the leftovers are saved, so records that arrived along with the last
           handshake message are still there for main's loop. */
        if (status == SEC_E_OK) return 1;
        if (status != SEC_I_CONTINUE_NEEDED) return 0;
    }
}

/* Builds a chain for the server's certificate and applies the SSL policy to it for this host.
   Needs the finished ctx from handshake; gives 1 only when both steps succeed. */
static int verified(const char* host) {
    PCCERT_CONTEXT remote = NULL;
    PCCERT_CHAIN_CONTEXT chain = NULL;
    CERT_CHAIN_PARA chainPara;
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl;
    CERT_CHAIN_POLICY_PARA policyPara;
    CERT_CHAIN_POLICY_STATUS policyStatus;
    LPSTR usage = (LPSTR)szOID_PKIX_KP_SERVER_AUTH;
    wchar_t wideHost[256];
    int ok;
    if (QueryContextAttributesA(&ctx, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &remote) != SEC_E_OK) return 0;
    memset(&chainPara, 0, sizeof chainPara);
    chainPara.cbSize = sizeof chainPara;
    /* The chain must be valid for server authentication, the single usage listed. */
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = &usage;
    /* The certificate's own store is passed as an extra source, since it holds the intermediates
       the server sent. */
    if (!CertGetCertificateChain(NULL, remote, NULL, remote->hCertStore, &chainPara, 0, NULL, &chain)) return 0;
    MultiByteToWideChar(CP_ACP, 0, host, -1, wideHost, 256);
    memset(&ssl, 0, sizeof ssl);
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = wideHost;
    memset(&policyPara, 0, sizeof policyPara);
    policyPara.cbSize = sizeof policyPara;
    policyPara.pvExtraPolicyPara = &ssl;
    memset(&policyStatus, 0, sizeof policyStatus);
    policyStatus.cbSize = sizeof policyStatus;
    /* The call's return value only tells that the policy could be evaluated; the verdict on the
       chain and the name is in dwError. */
    ok = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policyPara, &policyStatus) &&
         policyStatus.dwError == 0;
    CertFreeCertificateChain(chain);
    CertFreeCertificateContext(remote);
    return ok;
}

int main(int argc, char** argv) {
    WSADATA wsa;
    struct addrinfo hints, *found;
    SecPkgContext_StreamSizes sizes;
    char request[1024];
    HANDLE file;
    unsigned long long body = 0;
    int inBody = 0;
    /* The last four bytes of the response head. It lives outside the receive loop so that a CR LF
       CR LF split over two records is still found. */
    char head[4] = {0, 0, 0, 0};
    char* out = (char*)malloc(BLOCK);
    size_t outLength = 0;
    if (argc < 5) return 2;
    in = (char*)malloc(5 * BLOCK);
    if (!in || !out || WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 1;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(argv[1], argv[2], &hints, &found) != 0) return 1;
    s = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (s == INVALID_SOCKET || connect(s, found->ai_addr, (int)found->ai_addrlen) != 0) return 1;
    if (!handshake(argv[1]) || !verified(argv[1])) return 1;
    /* The header and trailer sizes depend on the negotiated cipher, so they can be asked for only
       after the handshake. */
    if (QueryContextAttributesA(&ctx, SECPKG_ATTR_STREAM_SIZES, &sizes) != SEC_E_OK) return 1;
    {
        /* The request in one record. */
        char* record = (char*)malloc(sizes.cbHeader + sizes.cbMaximumMessage + sizes.cbTrailer);
        /* Connection: close lets the end of the connection mark the end of the body, as the
           receive loop reads no length from the head. */
        int n = snprintf(request, sizeof request, "GET %s HTTP/1.1\r\nHost: %s:%s\r\nConnection: close\r\n\r\n",
                         argv[3], argv[1], argv[2]);
        SecBuffer b[4];
        SecBufferDesc d = {SECBUFFER_VERSION, 4, b};
        memcpy(record + sizes.cbHeader, request, (size_t)n);
        /* Header, data and trailer lie back to back in record, so EncryptMessage works in place
           and the result goes out as one piece. */
        b[0].BufferType = SECBUFFER_STREAM_HEADER, b[0].pvBuffer = record, b[0].cbBuffer = sizes.cbHeader;
        b[1].BufferType = SECBUFFER_DATA, b[1].pvBuffer = record + sizes.cbHeader, b[1].cbBuffer = (unsigned long)n;
        b[2].BufferType = SECBUFFER_STREAM_TRAILER, b[2].pvBuffer = record + sizes.cbHeader + n,
        b[2].cbBuffer = sizes.cbTrailer;
        b[3].BufferType = SECBUFFER_EMPTY, b[3].pvBuffer = NULL, b[3].cbBuffer = 0;
        /* The lengths are summed after encryption because EncryptMessage may set a trailer shorter
           than the space reserved. */
        if (EncryptMessage(&ctx, 0, &d, 0) != SEC_E_OK ||
            !sendAll(record, b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer))
            return 1;
        free(record);
    }
    file = CreateFileA(argv[4], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    for (;;) {
        SecBuffer b[4];
        SecBufferDesc d = {SECBUFFER_VERSION, 4, b};
        SECURITY_STATUS status;
        size_t used = 0;
        int i;
        size_t record;
        /* A TLS record starts with 5 bytes: type, version and a two-byte length. The length cannot
           be read before all five are present. */
        if (inLength < 5 && !receiveMore()) break;
        if (inLength < 5) continue;
        /* One whole record per call: the package's cost per call grows with
         * the buffer it is handed. */
        record = 5 + ((size_t)(unsigned char)in[inStart + 3] << 8 | (unsigned char)in[inStart + 4]);
        /* The length is big-endian and excludes the 5-byte header: bytes 0x40 0x18 give 16408, so
           the whole record takes 16413 bytes. */
        if (record > inLength) {
            if (!receiveMore()) break;
            continue;
        }
        b[0].BufferType = SECBUFFER_DATA, b[0].pvBuffer = in + inStart, b[0].cbBuffer = (unsigned long)record;
        /* DecryptMessage needs these spare buffers to describe the header, the plain text and the
           trailer it finds inside the first one. */
        for (i = 1; i < 4; ++i) b[i].BufferType = SECBUFFER_EMPTY, b[i].pvBuffer = NULL, b[i].cbBuffer = 0;
        status = DecryptMessage(&ctx, &d, 0, NULL);
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            if (!receiveMore()) break;
            continue;
        }
        /* The server's close notification ends the download normally. */
        if (status == SEC_I_CONTEXT_EXPIRED) break;
        if (status != SEC_E_OK) return 1;
        /* The plain text is still inside in, so it must be copied out before a later receiveMore
           moves those bytes. */
        for (i = 1; i < 4; ++i) {
            if (b[i].BufferType == SECBUFFER_DATA) {
                const char* p = (const char*)b[i].pvBuffer;
                DWORD n = b[i].cbBuffer, written;
                /* The head ends at the first CR LF CR LF. */
                while (!inBody && n > 0) {
                    /* Shifts one byte through the window. Once it holds CR LF CR LF, p and n
                       describe just the body bytes left in this record, possibly none. */
                    head[0] = head[1], head[1] = head[2], head[2] = head[3], head[3] = *p++;
                    --n;
                    inBody = memcmp(head, "\r\n\r\n", 4) == 0;
                }
                /* Written in blocks of up to 1 MiB, as batkit writes. */
                if (outLength + n > BLOCK) {
                    if (!WriteFile(file, out, (DWORD)outLength, &written, NULL) || written != outLength) return 1;
                    outLength = 0;
                }
                memcpy(out + outLength, p, n);
                outLength += n;
                body += n;
            }
            if (b[i].BufferType == SECBUFFER_EXTRA) used = record - b[i].cbBuffer;
        }
        /* With no extra bytes reported, the whole record was consumed. */
        if (used == 0) used = record;
        /* Only the offsets move here; the bytes are shifted once per receive instead of once per
           record. */
        inStart += used;
        inLength -= used;
    }
    /* The loop writes only when a block would overflow, so the last part of the body is still
       waiting here. */
    if (outLength > 0) {
        DWORD written;
        if (!WriteFile(file, out, (DWORD)outLength, &written, NULL) || written != outLength) return 1;
    }
    CloseHandle(file);
    printf("%llu", body);
    return 0;
}
