// Which vector instructions this processor has, asked once: the passes over bytes that have
// vector paths (the character check, the masks of the well-formedness check) choose by it.
#pragma once

namespace kestrix::detail {

enum class CpuVectors {
    kNone,    // no vector path is built for this processor or compiler
    kAvx2,    // AVX2
    kAvx512,  // AVX-512 F and BW
    kVbmi,    // and VBMI (byte look-ups across a whole vector)
};

// The widest kind this processor has (each kind includes the ones before it).
CpuVectors VectorsHere();

}  // namespace kestrix::detail
