/*
 * Sorts bytes into four kinds and gives, for each block of 64, one 64-bit word per kind with bit k
 * standing for byte k. ClassifyBlocks passes VectorsHere to ClassifyBlocksWith, which picks a
 * table look-up in AVX-512 VBMI, comparisons in AVX2, or the byte loop. All three must give the
 * same masks, so a change to what belongs to a kind has to be made in the AsciiKinds table, which
 * the byte loop and VBMI share, and again in ClassifyHalf. Nothing is carried from one block to
 * the next.
 */
#include "dom/byte_masks.h"

#include "dom/cpu_vectors.h"

// The vectors are built for their own processors whatever the rest is built for, and used only
// where the processor says it has them. Only intrinsics are called inside those functions, so
// that no inline function other code links to is built for them.
#if defined(KESTRIX_X86_VECTORS) && defined(__x86_64__)
#define KESTRIX_BYTE_MASKS_X86 1
#include <immintrin.h>
#endif

namespace kestrix::detail {
namespace {

enum : unsigned char { kText = 1, kValue = 2, kBlank = 4, kName = 8 };

// The kinds of the 128 ASCII bytes.
struct AsciiKinds {
    // ClassifyVbmi reads both halves with aligned 64-byte loads, which fault on an address that is
    // not a multiple of 64.
    alignas(64) unsigned char of[128] = {};
    constexpr AsciiKinds() {
        for (int c = 0; c < 128; ++c) {
            const bool name = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                              c == '.' || c == '-';
            // Kinds are bits because a byte can have several: '<' gets kText | kValue = 3, while
            // ']' gets only kText = 1.
            of[c] = static_cast<unsigned char>(((c == '<' || c == '&' || c == ']') ? kText : 0) |
                                               ((c == '"' || c == '<' || c == '&') ? kValue : 0) |
                                               (c <= ' ' ? kBlank : 0) |
                                               (name ? kName : 0));
        }
    }
};
constexpr AsciiKinds kAscii;

}  // namespace

void ClassifyBlocksByBytes(const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
        BlockMasks m{};
        for (unsigned k = 0; k < kMaskBlock; ++k) {
            // The table ends at 0x7F, so the test also keeps the index inside it.
            const unsigned char kind = p[k] < 0x80 ? kAscii.of[p[k]] : 0;
            const std::uint64_t bit = std::uint64_t{1} << k;
            if (kind & kText) m.text |= bit;
            if (kind & kValue) m.value |= bit;
            if (kind & kBlank) m.blank |= bit;
            if (kind & kName) m.name |= bit;
        }
        out[b] = m;
    }
}

#if defined(KESTRIX_BYTE_MASKS_X86)
namespace {

// One look-up of all 64 bytes in the table of 128 kinds; bytes from 0x80 on masked off.
KESTRIX_VECTORS_FOR("avx512f,avx512bw,avx512vbmi") void ClassifyVbmi(const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    const __m512i low = _mm512_load_si512(reinterpret_cast<const void*>(kAscii.of));
    const __m512i high = _mm512_load_si512(reinterpret_cast<const void*>(kAscii.of + 64));
    for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
        const __m512i v = _mm512_loadu_si512(reinterpret_cast<const void*>(p));
        // The look-up uses only the low seven bits of each byte, so 0xBC would be taken for 0x3C,
        // '<'. The ascii mask, made from the top bits, clears such bytes in each test below.
        const __m512i kinds = _mm512_permutex2var_epi8(low, v, high);
        const __mmask64 ascii = ~_mm512_movepi8_mask(v);
        out[b].text = _mm512_mask_test_epi8_mask(ascii, kinds, _mm512_set1_epi8(kText));
        out[b].value = _mm512_mask_test_epi8_mask(ascii, kinds, _mm512_set1_epi8(kValue));
        out[b].blank = _mm512_mask_test_epi8_mask(ascii, kinds, _mm512_set1_epi8(kBlank));
        out[b].name = _mm512_mask_test_epi8_mask(ascii, kinds, _mm512_set1_epi8(kName));
    }
}
struct Half {
    unsigned text, value, blank, name;
};
KESTRIX_VECTORS_FOR("avx2") inline Half ClassifyHalf(__m256i v) {
    const __m256i lt = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('<'));
    const __m256i amp = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('&'));
    const __m256i stops = _mm256_or_si256(lt, amp);
    const __m256i text = _mm256_or_si256(stops, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(']')));
    const __m256i value = _mm256_or_si256(stops, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')));
    // An unsigned minimum equal to the byte itself means the byte is at most 0x20. A signed
    // comparison would also take bytes from 0x80 on for blanks.
    const __m256i blank = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(' ')), v);
    // Name characters by their two nibbles: a bit for each high nibble they have (2 to 7),
    // set in the low nibble's entry where that low nibble goes with it. Bytes from 0x80 on
    // have a high nibble of no bit.
    const __m256i lowNibbles = _mm256_setr_epi8(0x1A, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1C, 0x04,
                                                0x04, 0x05, 0x05, 0x0C, 0x1A, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E,
                                                0x1E, 0x1E, 0x1C, 0x04, 0x04, 0x05, 0x05, 0x0C);
    // High nibbles 4 and 6 share bit 0x04, as upper and lower case letters have the same low
    // nibbles there; 5 and 7 need their own, since '_' (0x5F) is a name character and 0x7F is not.
    // For '-' (0x2D), 0x05 & 0x01 is not zero; for '/' (0x2F), 0x0C & 0x01 is zero. Both tables
    // are written twice because the shuffle looks up within each 16-byte lane.
    const __m256i highNibbles = _mm256_setr_epi8(0, 0, 0x01, 0x02, 0x04, 0x08, 0x04, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0x01, 0x02, 0x04, 0x08, 0x04, 0x10, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    // The shift works on 16-bit units and brings in bits of the neighbouring byte, so its result
    // is masked to the nibble too.
    const __m256i kinds = _mm256_and_si256(_mm256_shuffle_epi8(lowNibbles, _mm256_and_si256(v, nibble)),
                                           _mm256_shuffle_epi8(highNibbles, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    const __m256i other = _mm256_cmpeq_epi8(kinds, _mm256_setzero_si256());
    // The masks are kept unsigned: as a negative int, one with bit 31 set would fill the upper
    // half when widened to 64 bits. The name mask is inverted because other marks the bytes that
    // are not name characters.
    return {static_cast<unsigned>(_mm256_movemask_epi8(text)), static_cast<unsigned>(_mm256_movemask_epi8(value)),
            static_cast<unsigned>(_mm256_movemask_epi8(blank)), ~static_cast<unsigned>(_mm256_movemask_epi8(other))};
}
KESTRIX_VECTORS_FOR("avx2") void ClassifyAvx2(const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
        const Half lo = ClassifyHalf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
        const Half hi = ClassifyHalf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
        // Byte 40 of the block is bit 8 of hi, and the shift by 32 puts it at bit 40.
        out[b].text = lo.text | (std::uint64_t{hi.text} << 32);
        out[b].value = lo.value | (std::uint64_t{hi.value} << 32);
        out[b].blank = lo.blank | (std::uint64_t{hi.blank} << 32);
        out[b].name = lo.name | (std::uint64_t{hi.name} << 32);
    }
}
}  // namespace

void ClassifyBlocksWith(CpuVectors way, const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    // The tests rely on CpuVectors being ordered from narrow to wide, with the widest asked first.
    if (way >= CpuVectors::kVbmi) ClassifyVbmi(p, blocks, out);
    else if (way >= CpuVectors::kAvx2) ClassifyAvx2(p, blocks, out);
    else ClassifyBlocksByBytes(p, blocks, out);
}
#else
void ClassifyBlocksWith(CpuVectors, const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    ClassifyBlocksByBytes(p, blocks, out);
}
#endif

bool CanClassifyBlocks() {
#if defined(KESTRIX_BYTE_MASKS_X86)
    return VectorsHere() >= CpuVectors::kAvx2;
#else
    return false;
#endif
}

void ClassifyBlocks(const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    ClassifyBlocksWith(VectorsHere(), p, blocks, out);
}

}  // namespace kestrix::detail
