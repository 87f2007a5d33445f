// Owners for certificate objects: a certificate context
// (CertFreeCertificateContext) and a certificate chain
// (CertFreeCertificateChain).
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

using Certificate = UniqueHandle<CertificateTraits>;
using CertificateChain = UniqueHandle<CertificateChainTraits>;

}  // namespace batkit::win32
