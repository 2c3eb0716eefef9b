// Bytes in use on the heap of this process, as counted by the bench binary's global
// operator new/delete and by the allocation functions it gives pugixml (which does not
// use operator new). Counted with malloc_usable_size, so the figures are what malloc
// really handed out.
#pragma once

#include <cstddef>

namespace kestrix::bench {

// Installs the counting functions in pugixml; call before any document is made.
void InstallPugixmlCounting();
// Stops counting for good, so that timings do not pay for it. Blocks made while counting
// may then be freed uncounted; the figures below are meaningless from here on.
void StopCounting();
// Bytes in use now.
std::size_t BytesInUse();
// Highest BytesInUse since the last ResetPeak.
std::size_t PeakBytes();
// Starts a new peak at the bytes in use now.
void ResetPeak();

// The peak of one call above what was in use before it, and what stays in use after it.
struct PeakOf {
    std::size_t peak = 0;
    std::size_t kept = 0;
};
template <class F>
PeakOf MeasurePeak(F&& f) {
    std::size_t before = BytesInUse();
    ResetPeak();
    f();
    std::size_t after = BytesInUse();
    PeakOf r;
    r.peak = PeakBytes() - before;
    r.kept = after > before ? after - before : 0;
    return r;
}

}  // namespace kestrix::bench
