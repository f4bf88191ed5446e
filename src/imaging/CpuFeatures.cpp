/*
 * The first query of any kind probes the processor for all three features, and later queries read
 * that stored result.
 */
#include "CpuFeatures.h"

namespace {

struct SFeatures {
    bool ssse3 = false, sse41 = false, avx2 = false;
};

const SFeatures& Features() {
    static const SFeatures features = [] {
        SFeatures f;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        // Needed in case a static constructor asks before the runtime has filled in its CPU data.
        __builtin_cpu_init();
        f.ssse3 = __builtin_cpu_supports("ssse3");
        f.sse41 = __builtin_cpu_supports("sse4.1");
        f.avx2 = __builtin_cpu_supports("avx2");
#endif
        return f;
    }();
    return features;
}

}  // namespace

bool CpuHasSsse3() { return Features().ssse3; }
bool CpuHasSse41() { return Features().sse41; }
bool CpuHasAvx2() { return Features().avx2; }
