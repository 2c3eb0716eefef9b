// The passes over bytes that have vector paths, one set of functions per kind of vectors:
// each kind's are in a file of their own (vectors_portable, vectors_avx2, vectors_avx512), and
// PathFor is the one place that chooses among them. What the rest of the library calls is in
// byte_masks.h and xml_chars.h.
#pragma once

#include "dom/byte_masks.h"
#include "dom/cpu_vectors.h"

#include <cstddef>

// The masks of 64 bytes need 64-bit words in the vector code.
#if defined(KESTRIX_X86_VECTORS) && defined(__x86_64__)
#define KESTRIX_VECTOR_MASKS 1
#endif

namespace kestrix::detail {

// One kind's functions.
struct VectorPath {
    bool vectorMasks;  // classifyBlocks is built on vectors (else it is the byte loop)
    void (*classifyBlocks)(const unsigned char* p, std::size_t blocks, BlockMasks* out);
    bool (*onlyXmlChars)(const unsigned char* p, std::size_t n);
};

// The functions of the widest vectors up to way that this build has.
const VectorPath& PathFor(CpuVectors way);

// Each kind's functions, for PathFor; the portable masks are ClassifyBlocksByBytes.
bool OnlyXmlCharsPortable(const unsigned char* p, std::size_t n);
#if defined(KESTRIX_X86_VECTORS)
bool OnlyXmlCharsAvx2(const unsigned char* p, std::size_t n);
bool OnlyXmlCharsAvx512(const unsigned char* p, std::size_t n);
#endif
#if defined(KESTRIX_VECTOR_MASKS)
void ClassifyBlocksAvx2(const unsigned char* p, std::size_t blocks, BlockMasks* out);
void ClassifyBlocksVbmi(const unsigned char* p, std::size_t blocks, BlockMasks* out);
#endif

}  // namespace kestrix::detail
