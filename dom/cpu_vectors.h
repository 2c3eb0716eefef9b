// Which vector instructions this processor has, asked once: the passes over bytes that have
// vector paths (the character check, the masks of the well-formedness check) choose by it.
#pragma once

#include <string>
#include <string_view>

// The vector paths are built for x86 with GCC and clang alike, each function for its own
// instructions whatever the rest is built for (KESTRIX_VECTORS_FOR), and used only where the
// processor says it has them.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KESTRIX_X86_VECTORS 1
#define KESTRIX_VECTORS_FOR(features) __attribute__((target(features)))
#endif

namespace kestrix::detail {

enum class CpuVectors {
    kNone,    // no vector path is built for this processor or compiler
    kAvx2,    // AVX2
    kAvx512,  // AVX-512 F and BW
    kVbmi,    // and VBMI (byte look-ups across a whole vector)
};

// The widest kind this processor has (each kind includes the ones before it), or the narrower
// one a test or fuzz run chose (LimitVectors).
CpuVectors VectorsHere();

// The widest kind this processor has, whatever was chosen.
CpuVectors VectorsOfProcessor();

// For tests and fuzzers only (the library never calls it): the passes use no wider vectors than
// widest from now on, so that each path can be run on a processor that has a wider one. A kind
// the processor lacks is not taken: VectorsHere stays within what it has. Answers the limit
// before (kVbmi, no limit, unless one was set).
CpuVectors LimitVectors(CpuVectors widest);

// For tests and fuzzers only: limits the passes to the path a run names (its KESTRIX_VECTORS,
// which only the tests' and fuzzers' own code reads): "none", "avx2" or "avx512" (the widest
// AVX-512 path: with VBMI where the processor has it). False, with why, for another name or
// a path this processor does not have.
bool ChooseVectors(std::string_view name, std::string& why);

}  // namespace kestrix::detail
