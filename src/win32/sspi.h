// Owners for the security package's objects: a credentials handle
// (FreeCredentialsHandle), a security context (DeleteSecurityContext) and a
// buffer the package allocated for a token (FreeContextBuffer).
//
// Credentials and contexts are two-word SecHandle records rather than
// pointers: SecInvalidateHandle marks one as empty and SecIsValidHandle
// tells whether it holds anything. put() releases what is held and hands
// out the record for a call that fills it; when such a call fails the
// record is not made, so the caller abandons it with release().
#pragma once

#ifndef SECURITY_WIN32
#define SECURITY_WIN32
#endif
#include <windows.h>
#include <security.h>

#include "win32/handle.h"

namespace batkit::win32 {

template <typename Traits>
class UniqueSecHandle {
public:
    UniqueSecHandle() { SecInvalidateHandle(&h_); }
    UniqueSecHandle(const UniqueSecHandle&) = delete;
    UniqueSecHandle& operator=(const UniqueSecHandle&) = delete;
    UniqueSecHandle(UniqueSecHandle&& other) noexcept : h_(other.release()) {}
    UniqueSecHandle& operator=(UniqueSecHandle&& other) noexcept {
        if (this != &other) {
            reset();
            h_ = other.release();
        }
        return *this;
    }
    ~UniqueSecHandle() { reset(); }

    // The package's calls take the record by non-const pointer, also when
    // they only read it.
    SecHandle* get() { return &h_; }
    explicit operator bool() const { return SecIsValidHandle(&h_); }
    SecHandle release() {
        SecHandle h = h_;
        SecInvalidateHandle(&h_);
        return h;
    }
    void reset() {
        if (SecIsValidHandle(&h_)) {
            LastErrorKept kept;
            Traits::close(&h_);
        }
        SecInvalidateHandle(&h_);
    }
    SecHandle* put() {
        reset();
        return &h_;
    }

private:
    SecHandle h_;
};

struct CredentialsTraits {  // AcquireCredentialsHandle
    static void close(SecHandle* h) { FreeCredentialsHandle(h); }
};

struct SecurityContextTraits {  // InitializeSecurityContext
    static void close(SecHandle* h) { DeleteSecurityContext(h); }
};

using Credentials = UniqueSecHandle<CredentialsTraits>;
using SecurityContext = UniqueSecHandle<SecurityContextTraits>;

struct ContextBufferTraits {  // tokens made with ISC_REQ_ALLOCATE_MEMORY
    using Type = void*;
    static Type invalid() { return nullptr; }
    static void close(Type p) { FreeContextBuffer(p); }
};

using ContextBuffer = UniqueHandle<ContextBufferTraits>;

}  // namespace batkit::win32
