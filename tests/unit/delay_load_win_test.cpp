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

// Calls a stub by hand with argumentWords zero words pushed, as the
// compiler would, and measures the stack pointer around the call: a wrong
// pop stays unseen in C++ code, whose frame pointer puts the stack right
// again when the caller returns.
__attribute__((noinline)) Call callThroughStub(void* stub, int argumentWords) {
    int result, before, after;
    asm volatile(
        "movl %%esp, %1\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n"
        "1:\n\t"
        "pushl $0\n\t"
        "loop 1b\n"
        "2:\n\t"
        "call *%%edi\n\t"
        "movl %%esp, %2\n\t"
        : "=a"(result), "=&b"(before), "=&S"(after), "+c"(argumentWords)
        : "D"(stub)
        : "edx", "memory", "cc");
    return {result, before - after};
}

}  // namespace

TEST(DelayLoad, MissingDllOrFunctionReturnsZeroAndPopsItsArguments) {
    // Twice each: the first call goes through the resolver, the second
    // through the slot it filled.
    struct Case {
        const char* name;
        void* stub;
        int argumentWords;
    } cases[] = {
        {"function of a missing DLL", reinterpret_cast<void*>(&BatkitAbsentDllFunction), 3},
        {"function kernel32 lacks", reinterpret_cast<void*>(&BatkitAbsentKernel32Function), 2},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            const Call call = callThroughStub(c.stub, c.argumentWords);
            EXPECT_EQ(call.result, 0) << c.name << ", round " << round;
            EXPECT_EQ(call.stackDrift, 0) << c.name << ", round " << round;
        }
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
