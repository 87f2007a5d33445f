#include "transform/cpu_features.h"

#include <cpuid.h>

namespace batkit::transform {

namespace {

CpuFeatures detect() {
    CpuFeatures f;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d)) return f;
    const unsigned maxLeaf = a;
    if (maxLeaf >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
        f.ssse3 = (c >> 9) & 1;
        f.sse41 = (c >> 19) & 1;
        f.pclmul = (c >> 1) & 1;
        f.aes = (c >> 25) & 1;
    }
    // 256-bit registers are usable only when the processor has AVX and the
    // system saves the YMM state on a thread switch (XCR0 bits 1 and 2).
    bool ymmState = false;
    if (maxLeaf >= 1 && ((c >> 27) & 1) && ((c >> 28) & 1)) {
        unsigned lo = 0, hi = 0;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        ymmState = (lo & 6) == 6;
    }
    if (maxLeaf >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        f.sha = (b >> 29) & 1;
        f.avx2 = ymmState && ((b >> 5) & 1);
        f.vpclmul = f.avx2 && f.pclmul && ((c >> 10) & 1);
    }
    return f;
}

}  // namespace

const CpuFeatures& cpuFeatures() {
    static const CpuFeatures features = detect();
    return features;
}

}  // namespace batkit::transform
