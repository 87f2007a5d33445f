// Which x86 instruction-set extensions the processor offers, read once with
// CPUID, and the switch that makes the accelerated codecs take their
// portable path instead.
#pragma once

namespace batkit::transform {

struct CpuFeatures {
    bool ssse3 = false;
    bool sse41 = false;
    bool pclmul = false;  // carry-less multiplication
    bool aes = false;     // AES round instructions
    bool sha = false;     // SHA-1/SHA-256 instructions
    bool avx2 = false;    // 256-bit integer instructions, with the system saving their registers
    bool vpclmul = false; // carry-less multiplication on 256-bit registers (with avx2)
};

// The processor's features (detected on the first call).
const CpuFeatures& cpuFeatures();

// Auto uses the fastest path the processor supports; NoAvx2 keeps to the
// 128-bit instructions where 256-bit ones would serve; Portable forces the
// plain C++ path (the tests run every path the machine has).
enum class Accel { Auto, NoAvx2, Portable };

}  // namespace batkit::transform

// SIMD functions realign the stack on entry: 32-bit Windows only promises
// 4-byte alignment, and spilled 128-bit registers need 16.
#if defined(__i386__)
#define BATKIT_SIMD(features) __attribute__((target(features), force_align_arg_pointer))
#else
#define BATKIT_SIMD(features) __attribute__((target(features)))
#endif
