// Owning wrappers for Win32 handles. Each kind knows its own invalid value
// (INVALID_HANDLE_VALUE for files, NULL for most other objects) and the call
// that releases it. The other kinds (registry keys, device contexts, GDI
// objects, ...) have one header each beside this one, built on UniqueHandle.
#pragma once

#include <windows.h>

#include <utility>

#include "win32/last_error.h"

namespace batkit::win32 {

template <typename Traits>
class UniqueHandle {
public:
    using Type = typename Traits::Type;

    UniqueHandle() = default;
    explicit UniqueHandle(Type h) : h_(h) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : h_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    Type get() const { return h_; }
    explicit operator bool() const { return h_ != Traits::invalid(); }
    Type release() { return std::exchange(h_, Traits::invalid()); }
    // Releases what is held; the thread's last error stays as it was.
    void reset(Type h = Traits::invalid()) {
        if (h_ != Traits::invalid()) {
            LastErrorKept kept;
            Traits::close(h_);
        }
        h_ = h;
    }
    // For a call that fills an out-parameter: releases what is held first.
    Type* put() {
        reset();
        return &h_;
    }

private:
    Type h_ = Traits::invalid();
};

struct FileHandleTraits {  // CreateFile and friends
    using Type = HANDLE;
    static Type invalid() { return INVALID_HANDLE_VALUE; }
    static void close(Type h) { CloseHandle(h); }
};

struct KernelHandleTraits {  // processes, threads, events, mappings
    using Type = HANDLE;
    static Type invalid() { return nullptr; }
    static void close(Type h) { CloseHandle(h); }
};

struct FindHandleTraits {  // FindFirstFile
    using Type = HANDLE;
    static Type invalid() { return INVALID_HANDLE_VALUE; }
    static void close(Type h) { FindClose(h); }
};

using FileHandle = UniqueHandle<FileHandleTraits>;
using KernelHandle = UniqueHandle<KernelHandleTraits>;
using FindHandle = UniqueHandle<FindHandleTraits>;

}  // namespace batkit::win32
