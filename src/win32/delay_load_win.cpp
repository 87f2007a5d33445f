// Resolves a delay-loaded system function on its first call. The stubs are
// generated at build time (cmake/make_delaylib.sh) for every DLL but
// kernel32: each import slot first points at a thunk that calls this, and
// from then on at the function itself.
#include <windows.h>

extern "C" void* __cdecl batkit_delay_resolve(const char* dll, void** slot, const char* name, void* fallback) {
    // LoadLibraryA counts references, so a DLL loads once however many of
    // its functions are resolved; it stays loaded until the run ends.
    HMODULE module = LoadLibraryA(dll);
    void* function = module ? reinterpret_cast<void*>(GetProcAddress(module, name)) : nullptr;
    *slot = function ? function : fallback;
    return *slot;
}
