// An open registry key, closed with RegCloseKey. Only keys this program
// opened go in: the predefined roots (HKEY_LOCAL_MACHINE, ...) are never
// owned.
#pragma once

#include <windows.h>

#include "win32/handle.h"

namespace batkit::win32 {

struct RegistryKeyTraits {  // RegOpenKeyEx, RegCreateKeyEx
    using Type = HKEY;
    static Type invalid() { return nullptr; }
    static void close(Type h) { RegCloseKey(h); }
};

using RegistryKey = UniqueHandle<RegistryKeyTraits>;

}  // namespace batkit::win32
