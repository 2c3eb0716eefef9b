#include "dom/cpu_vectors.h"

namespace kestrix::detail {

CpuVectors VectorsHere() {
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
    static const CpuVectors here = [] {
        if (!__builtin_cpu_supports("avx2")) return CpuVectors::kNone;
        if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw")) return CpuVectors::kAvx2;
        return __builtin_cpu_supports("avx512vbmi") ? CpuVectors::kVbmi : CpuVectors::kAvx512;
    }();
    return here;
#else
    return CpuVectors::kNone;
#endif
}

}  // namespace kestrix::detail
