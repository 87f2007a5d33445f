// Global memory blocks (GlobalAlloc), as the clipboard takes and hands them.
//   GlobalMemory     a block this program allocated, freed with GlobalFree
//                    unless release() hands it to the system first (a block
//                    set on the clipboard belongs to the clipboard)
//   GlobalLockGuard  a lock on a block, unlocked when the scope ends; it
//                    never frees the block
#pragma once

#include <windows.h>

#include "win32/handle.h"

namespace batkit::win32 {

struct GlobalMemoryTraits {
    using Type = HGLOBAL;
    static Type invalid() { return nullptr; }
    static void close(Type h) { GlobalFree(h); }
};

using GlobalMemory = UniqueHandle<GlobalMemoryTraits>;

class GlobalLockGuard {
public:
    explicit GlobalLockGuard(HGLOBAL block) : block_(block), data_(block ? GlobalLock(block) : nullptr) {}
    GlobalLockGuard(const GlobalLockGuard&) = delete;
    GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;
    ~GlobalLockGuard() {
        if (data_) {
            LastErrorKept kept;
            GlobalUnlock(block_);
        }
    }
    void* data() const { return data_; }
    explicit operator bool() const { return data_ != nullptr; }

private:
    HGLOBAL block_;
    void* data_;
};

}  // namespace batkit::win32
