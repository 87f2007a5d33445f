// Owners for certificate objects: a certificate context
// (CertFreeCertificateContext), a certificate chain
// (CertFreeCertificateChain) and a certificate store (CertCloseStore).
#pragma once

#include <windows.h>
#include <wincrypt.h>

#include "win32/handle.h"

namespace batkit::win32 {

struct CertificateTraits {  // SECPKG_ATTR_REMOTE_CERT_CONTEXT, CertCreateCertificateContext
    using Type = PCCERT_CONTEXT;
    static Type invalid() { return nullptr; }
    static void close(Type c) { CertFreeCertificateContext(c); }
};

struct CertificateChainTraits {  // CertGetCertificateChain
    using Type = PCCERT_CHAIN_CONTEXT;
    static Type invalid() { return nullptr; }
    static void close(Type c) { CertFreeCertificateChain(c); }
};

struct CertificateStoreTraits {  // CertOpenStore
    using Type = HCERTSTORE;
    static Type invalid() { return nullptr; }
    static void close(Type s) { CertCloseStore(s, 0); }
};

using Certificate = UniqueHandle<CertificateTraits>;
using CertificateStore = UniqueHandle<CertificateStoreTraits>;
using CertificateChain = UniqueHandle<CertificateChainTraits>;

}  // namespace batkit::win32
