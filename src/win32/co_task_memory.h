// Memory a system call allocated with the COM task allocator and handed
// over (an item ID list from the folder dialog, a string from the shell),
// freed with CoTaskMemFree.
#pragma once

#include <windows.h>
#include <objbase.h>

#include "win32/handle.h"

namespace batkit::win32 {

template <typename T>
struct CoTaskMemoryTraits {
    using Type = T*;
    static Type invalid() { return nullptr; }
    static void close(Type p) { CoTaskMemFree(p); }
};

template <typename T>
using CoTaskMemory = UniqueHandle<CoTaskMemoryTraits<T>>;

}  // namespace batkit::win32
