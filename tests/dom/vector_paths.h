// The paths of the passes over bytes (the character check, the masks of the well-formedness
// check) that this processor has, for tests that must hold on each of them.
#pragma once

#include "dom/cpu_vectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kestrix::test {

inline const char* VectorPathName(kestrix::detail::CpuVectors way) {
    using kestrix::detail::CpuVectors;
    switch (way) {
        case CpuVectors::kNone: return "no vectors";
        case CpuVectors::kAvx2: return "AVX2";
        case CpuVectors::kAvx512: return "AVX-512";
        case CpuVectors::kVbmi: return "AVX-512 VBMI";
    }
    return "?";
}

// The paths this processor has, from none up.
inline std::vector<kestrix::detail::CpuVectors> VectorPathsHere() {
    using kestrix::detail::CpuVectors;
    std::vector<CpuVectors> ways;
    for (CpuVectors way : {CpuVectors::kNone, CpuVectors::kAvx2, CpuVectors::kAvx512, CpuVectors::kVbmi})
        if (kestrix::detail::VectorsOfProcessor() >= way) ways.push_back(way);
    return ways;
}

// While this lives the passes take the path way; then the one before is back.
class OnVectorPath {
public:
    explicit OnVectorPath(kestrix::detail::CpuVectors way) : before_(kestrix::detail::LimitVectors(way)) {}
    ~OnVectorPath() { kestrix::detail::LimitVectors(before_); }
    OnVectorPath(const OnVectorPath&) = delete;
    OnVectorPath& operator=(const OnVectorPath&) = delete;

private:
    kestrix::detail::CpuVectors before_;
};

// Runs fn() on every path this processor has, each named in the failures it reports.
template <class Fn>
void OnEveryVectorPath(Fn&& fn) {
    for (kestrix::detail::CpuVectors way : VectorPathsHere()) {
        SCOPED_TRACE(VectorPathName(way));
        OnVectorPath on(way);
        fn();
    }
}

}  // namespace kestrix::test
