// Adds a DER certificate to, or removes it from, the machine's "Root" store
// of the Windows system it runs on: rootstore add|remove FILE.DER. Meant for
// a throw-away Wine prefix that a TLS test owns. Exit code 0 on success.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "win32/certificate.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    FILE* in = std::fopen(argv[2], "rb");
    if (in == nullptr) return 1;
    std::vector<unsigned char> der;
    unsigned char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) der.insert(der.end(), chunk, chunk + n);
    std::fclose(in);

    const batkit::win32::CertificateStore store(
        CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, "Root"));
    if (!store) return 1;
    bool ok = false;
    if (std::strcmp(argv[1], "add") == 0) {
        ok = CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                              CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    } else if (std::strcmp(argv[1], "remove") == 0) {
        const batkit::win32::Certificate wanted(
            CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size())));
        if (wanted) {
            // CertDeleteCertificateFromStore frees the context it is given.
            PCCERT_CONTEXT found = CertFindCertificateInStore(store.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                                              wanted.get(), nullptr);
            ok = found == nullptr || CertDeleteCertificateFromStore(found) != FALSE;
        }
    }
    return ok ? 0 : 1;
}
