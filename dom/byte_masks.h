// What each byte of a block of 64 is, as one bit per byte in a word per kind: what lets the
// well-formedness check pass over text, values, blanks and names by finding the next set bit
// instead of looking at every byte.
#pragma once

#include "dom/cpu_vectors.h"

#include <cstddef>
#include <cstdint>

namespace kestrix::detail {

inline constexpr std::size_t kMaskBlock = 64;

// Bit k of each word stands for byte k of the block.
struct BlockMasks {
    std::uint64_t text;   // '<', '&', ']': where a run of character data stops
    std::uint64_t value;  // '"', '<', '&': where a value in double quotes stops
    std::uint64_t blank;  // bytes up to the space: in a text of XML characters only the four blanks
    std::uint64_t name;   // ASCII name characters but the colon: letters, digits, '_', '.', '-'
};

// Whether this processor has the vectors ClassifyBlocks needs. Without them it must not be called.
bool CanClassifyBlocks();

// The masks of `blocks` whole blocks from p into out[0 .. blocks). Bytes from 0x80 on are of
// no kind.
void ClassifyBlocks(const unsigned char* p, std::size_t blocks, BlockMasks* out);

// The same a byte at a time: what the vectors must agree with.
void ClassifyBlocksByBytes(const unsigned char* p, std::size_t blocks, BlockMasks* out);

// The masks made the widest way up to way (VBMI, AVX2 for AVX2 and plain AVX-512, else the byte
// loop), so that tests can hold each against the byte loop. Only a way the processor has
// (VectorsHere) may be asked for.
void ClassifyBlocksWith(CpuVectors way, const unsigned char* p, std::size_t blocks, BlockMasks* out);

}  // namespace kestrix::detail
