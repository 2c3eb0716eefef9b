// The one place that chooses a vector path, and what the rest of the library calls through it.
#include "dom/vector_kernels.h"

#include "dom/xml_chars.h"

namespace kestrix::detail {

// Maps a kind of vectors to a constant set of function pointers and calls through it. PathFor
// returns a reference to a static set, so the reference stays good after the call. Callers either
// let VectorsHere choose or name the kind themselves, and a named kind must be one the processor
// has, as nothing here checks it.
const VectorPath& PathFor(CpuVectors way) {
    static constexpr VectorPath kPortable{false, ClassifyBlocksByBytes, OnlyXmlCharsPortable};
#if defined(KESTRIX_VECTOR_MASKS)
    // Plain AVX-512 makes its masks with AVX2: without VBMI it has no faster look-up.
    static constexpr VectorPath kAvx2{true, ClassifyBlocksAvx2, OnlyXmlCharsAvx2};
    static constexpr VectorPath kAvx512{true, ClassifyBlocksAvx2, OnlyXmlCharsAvx512};
    static constexpr VectorPath kVbmi{true, ClassifyBlocksVbmi, OnlyXmlCharsAvx512};
#elif defined(KESTRIX_X86_VECTORS)
    // No 64-byte masks in this build, so only the character check uses vectors and the flag stays
    // false.
    static constexpr VectorPath kAvx2{false, ClassifyBlocksByBytes, OnlyXmlCharsAvx2};
    static constexpr VectorPath kAvx512{false, ClassifyBlocksByBytes, OnlyXmlCharsAvx512};
    static constexpr const VectorPath& kVbmi = kAvx512;
#endif
#if defined(KESTRIX_X86_VECTORS)
    switch (way) {
        case CpuVectors::kVbmi: return kVbmi;
        case CpuVectors::kAvx512: return kAvx512;
        case CpuVectors::kAvx2: return kAvx2;
        case CpuVectors::kNone: break;
    }
#else
    (void)way;
#endif
    // Also reached in builds without x86 vectors, whatever way is.
    return kPortable;
}

// On false, ClassifyBlocks still works, through the byte loop.
bool CanClassifyBlocks() { return PathFor(VectorsHere()).vectorMasks; }

void ClassifyBlocks(const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    PathFor(VectorsHere()).classifyBlocks(p, blocks, out);
}

void ClassifyBlocksWith(CpuVectors way, const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    PathFor(way).classifyBlocks(p, blocks, out);
}

bool OnlyXmlCharsWith(CpuVectors way, std::string_view text) {
    return PathFor(way).onlyXmlChars(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool OnlyXmlChars(std::string_view text) { return OnlyXmlCharsWith(VectorsHere(), text); }

// Goes past PathFor, so the portable check runs even where vectors are available.
bool OnlyXmlCharsByBytes(std::string_view text) {
    return OnlyXmlCharsPortable(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

}  // namespace kestrix::detail
