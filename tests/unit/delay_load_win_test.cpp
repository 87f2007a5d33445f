// The delay-load stubs and their resolver, with stubs generated for
// functions no system has: a DLL that cannot be loaded and a function a
// loaded DLL does not export each behave as a function that returns 0 and
// pops its stdcall arguments, so a caller's stack is as before the call.
#include <gtest/gtest.h>
#include <windows.h>

extern "C" {
int __stdcall BatkitAbsentDllFunction(int, int, int);
int __stdcall BatkitAbsentKernel32Function(int, int);
void* __cdecl batkit_delay_resolve(const char* dll, void** slot, const char* name, void* fallback);
}

namespace {

struct Call {
    int result;
    int stackDrift;  // bytes the call left on (positive) or took off the stack
};

// Calls through the stub by hand, as the compiler would, and measures the
// stack pointer around the call: a wrong pop stays unseen in C++ code, whose
// frame pointer puts the stack right again when the caller returns.
__attribute__((noinline)) Call callAbsentDllFunction() {
    int result, before, after;
    asm volatile(
        "movl %%esp, %1\n\t"
        "pushl $3\n\tpushl $2\n\tpushl $1\n\t"
        "call _BatkitAbsentDllFunction@12\n\t"
        "movl %%esp, %2\n\t"
        : "=a"(result), "=&b"(before), "=&S"(after)
        :
        : "ecx", "edx", "memory", "cc");
    return {result, before - after};
}

__attribute__((noinline)) Call callAbsentKernel32Function() {
    int result, before, after;
    asm volatile(
        "movl %%esp, %1\n\t"
        "pushl $2\n\tpushl $1\n\t"
        "call _BatkitAbsentKernel32Function@8\n\t"
        "movl %%esp, %2\n\t"
        : "=a"(result), "=&b"(before), "=&S"(after)
        :
        : "ecx", "edx", "memory", "cc");
    return {result, before - after};
}

}  // namespace

TEST(DelayLoad, MissingDllOrFunctionReturnsZeroAndPopsItsArguments) {
    // Twice each: the first call goes through the resolver, the second
    // through the slot it filled.
    for (int round = 0; round < 2; ++round) {
        const Call dll = callAbsentDllFunction();
        EXPECT_EQ(dll.result, 0) << "round " << round;
        EXPECT_EQ(dll.stackDrift, 0) << "round " << round;
        const Call function = callAbsentKernel32Function();
        EXPECT_EQ(function.result, 0) << "round " << round;
        EXPECT_EQ(function.stackDrift, 0) << "round " << round;
    }
    EXPECT_EQ(BatkitAbsentDllFunction(7, 8, 9), 0);
    EXPECT_EQ(BatkitAbsentKernel32Function(7, 8), 0);
}

TEST(DelayLoad, ResolverStoresTheFunctionOrTheFallbackInTheSlot) {
    int fallbackTarget = 0;
    void* const fallback = &fallbackTarget;
    struct Case {
        const char* dll;
        const char* name;
        void* expected;
    } cases[] = {
        {"kernel32.dll", "GetTickCount",
         reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount"))},
        {"kernel32.dll", "BatkitNoSuchFunction", fallback},
        {"batkit_absent.dll", "GetTickCount", fallback},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.expected, nullptr);
        void* slot = nullptr;
        EXPECT_EQ(batkit_delay_resolve(c.dll, &slot, c.name, fallback), c.expected) << c.dll << " " << c.name;
        EXPECT_EQ(slot, c.expected) << c.dll << " " << c.name;
    }
}
