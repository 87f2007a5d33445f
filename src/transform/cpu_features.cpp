#include "transform/cpu_features.h"

#include <cpuid.h>

namespace batkit {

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
    if (maxLeaf >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        f.sha = (b >> 29) & 1;
    }
    return f;
}

}  // namespace

const CpuFeatures& cpuFeatures() {
    static const CpuFeatures features = detect();
    return features;
}

}  // namespace batkit
