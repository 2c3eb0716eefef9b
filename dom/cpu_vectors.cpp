/*
 * Detects the processor's widest vector kind once, on first use, and keeps it apart from an
 * adjustable process-wide limit; VectorsHere answers the lesser of the two.
 */
#include "dom/cpu_vectors.h"

#include <atomic>

namespace kestrix::detail {
namespace {

std::atomic<CpuVectors> gLimit{CpuVectors::kVbmi};

}  // namespace

CpuVectors VectorsOfProcessor() {
#if defined(KESTRIX_X86_VECTORS)
    static const CpuVectors here = [] {
        __builtin_cpu_init();
        if (!__builtin_cpu_supports("avx2")) return CpuVectors::kNone;
        // Both features are needed: with F but no BW the answer is kAvx2.
        if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw")) return CpuVectors::kAvx2;
        return __builtin_cpu_supports("avx512vbmi") ? CpuVectors::kVbmi : CpuVectors::kAvx512;
    }();
    return here;
#else
    return CpuVectors::kNone;
#endif
}

CpuVectors VectorsHere() {
    const CpuVectors here = VectorsOfProcessor(), limit = gLimit.load(std::memory_order_relaxed);
    return limit < here ? limit : here;
}

CpuVectors LimitVectors(CpuVectors widest) { return gLimit.exchange(widest, std::memory_order_relaxed); }

bool ChooseVectors(std::string_view name, std::string& why) {
    // kind is the limit to set, least what the processor must have: "avx512" sets kVbmi, which
    // VectorsHere lowers to kAvx512 where VBMI is missing.
    CpuVectors kind = CpuVectors::kNone, least = CpuVectors::kNone;
    if (name == "avx2") kind = least = CpuVectors::kAvx2;
    else if (name == "avx512") kind = CpuVectors::kVbmi, least = CpuVectors::kAvx512;
    else if (name != "none") return (why = "no vector path is named \"" + std::string(name) + "\" (none, avx2, avx512)", false);
    // Not VectorsHere, whose answer an earlier, narrower limit would lower; a refusal leaves the
    // limit unchanged.
    if (VectorsOfProcessor() < least)
        return (why = "this processor (or this build) has no " + std::string(name) + " path", false);
    LimitVectors(kind);
    return true;
}

}  // namespace kestrix::detail
