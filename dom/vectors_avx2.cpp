// The AVX2 path: masks and the character check 32 bytes a step. Built for AVX2 whatever the
// rest is built for, and called only where the processor has it (PathFor). Only intrinsics are
// called inside these functions, so that no inline function other code links to is built for them.
#include "dom/vector_kernels.h"

#if defined(KESTRIX_X86_VECTORS)
#include "dom/vector_tables.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace kestrix::detail {
using namespace vectors;
namespace {


// What the blocks so far left: faults found, the last block, a sequence it left open.
struct Avx2State {
    __m256i error, before, incomplete;
};

KESTRIX_VECTORS_FOR("avx2") __m256i Table(const Lanes& t) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(t.bytes)); }

KESTRIX_VECTORS_FOR("avx2") inline void Block(Avx2State& s, __m256i v) {
    // C0 controls other than the three blanks.
    const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(0x1F)), v);
    const __m256i blank = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(0x9)), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0xA))),
        _mm256_cmpeq_epi8(v, _mm256_set1_epi8(0xD)));
    s.error = _mm256_or_si256(s.error, _mm256_andnot_si256(blank, control));
    if (!_mm256_movemask_epi8(v)) {
        s.error = _mm256_or_si256(s.error, s.incomplete);
        s.before = v;
        return;
    }
    // The byte before each byte, and the two and three before it, across the block's start.
    const __m256i joined = _mm256_permute2x128_si256(s.before, v, 0x21);
    const __m256i prev1 = _mm256_alignr_epi8(v, joined, 15);
    const __m256i prev2 = _mm256_alignr_epi8(v, joined, 14);
    const __m256i prev3 = _mm256_alignr_epi8(v, joined, 13);
    const __m256i low = _mm256_set1_epi8(0x0F);
    const __m256i high1 = _mm256_and_si256(_mm256_srli_epi16(prev1, 4), low);
    const __m256i high2 = _mm256_and_si256(_mm256_srli_epi16(v, 4), low);
    const __m256i byte1High = _mm256_shuffle_epi8(Table(kByte1High), high1);
    const __m256i byte1Low = _mm256_shuffle_epi8(Table(kByte1Low), _mm256_and_si256(prev1, low));
    const __m256i byte2High = _mm256_shuffle_epi8(Table(kByte2High), high2);
    const __m256i special = _mm256_and_si256(_mm256_and_si256(byte1High, byte1Low), byte2High);
    // Only the third byte of a sequence of three or four, or the fourth of four, may be a
    // second continuation in a row.
    const __m256i third = _mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
    const __m256i fourth = _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
    const __m256i must = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(kTwoConts));
    s.error = _mm256_or_si256(s.error, _mm256_xor_si256(must, special));
    // U+FFFE and U+FFFF: EF BF BE, EF BF BF.
    const __m256i nonCharacter = _mm256_and_si256(
        _mm256_and_si256(_mm256_cmpeq_epi8(prev2, _mm256_set1_epi8(static_cast<char>(0xEF))),
                         _mm256_cmpeq_epi8(prev1, _mm256_set1_epi8(static_cast<char>(0xBF)))),
        _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(1)), _mm256_set1_epi8(static_cast<char>(0xBF))));
    s.error = _mm256_or_si256(s.error, nonCharacter);
    // A lead byte among the last three that its sequence cannot end in this block.
    s.incomplete = _mm256_subs_epu8(
        v, _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                            -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(0xF0 - 1),
                            static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1)));
    s.before = v;
}

}  // namespace

KESTRIX_VECTORS_FOR("avx2") bool OnlyXmlCharsAvx2(const unsigned char* p, std::size_t n) {
    Avx2State s{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) Block(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    // The rest, and after it spaces (at least one): a sequence the text ends in the middle of
    // is one cut short.
    unsigned char last[32];
    std::memset(last, ' ', sizeof last);
    if (n > i) std::memcpy(last, p + i, n - i);
    Block(s, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(last)));
    return _mm256_testz_si256(s.error, s.error);
}

#if defined(KESTRIX_VECTOR_MASKS)
namespace {

struct Half {
    unsigned text, value, blank, name;
};
KESTRIX_VECTORS_FOR("avx2") inline Half ClassifyHalf(__m256i v) {
    const __m256i lt = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('<'));
    const __m256i amp = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('&'));
    const __m256i stops = _mm256_or_si256(lt, amp);
    const __m256i text = _mm256_or_si256(stops, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(']')));
    const __m256i value = _mm256_or_si256(stops, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')));
    const __m256i blank = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(' ')), v);
    // Name characters by their two nibbles: a bit for each high nibble they have (2 to 7),
    // set in the low nibble's entry where that low nibble goes with it. Bytes from 0x80 on
    // have a high nibble of no bit.
    const __m256i lowNibbles = _mm256_setr_epi8(0x1A, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1C, 0x04,
                                                0x04, 0x05, 0x05, 0x0C, 0x1A, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E,
                                                0x1E, 0x1E, 0x1C, 0x04, 0x04, 0x05, 0x05, 0x0C);
    const __m256i highNibbles = _mm256_setr_epi8(0, 0, 0x01, 0x02, 0x04, 0x08, 0x04, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                 0x01, 0x02, 0x04, 0x08, 0x04, 0x10, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i kinds = _mm256_and_si256(_mm256_shuffle_epi8(lowNibbles, _mm256_and_si256(v, nibble)),
                                           _mm256_shuffle_epi8(highNibbles, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble)));
    const __m256i other = _mm256_cmpeq_epi8(kinds, _mm256_setzero_si256());
    return {static_cast<unsigned>(_mm256_movemask_epi8(text)), static_cast<unsigned>(_mm256_movemask_epi8(value)),
            static_cast<unsigned>(_mm256_movemask_epi8(blank)), ~static_cast<unsigned>(_mm256_movemask_epi8(other))};
}

}  // namespace

KESTRIX_VECTORS_FOR("avx2") void ClassifyBlocksAvx2(const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
        const Half lo = ClassifyHalf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
        const Half hi = ClassifyHalf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
        out[b].text = lo.text | (std::uint64_t{hi.text} << 32);
        out[b].value = lo.value | (std::uint64_t{hi.value} << 32);
        out[b].blank = lo.blank | (std::uint64_t{hi.blank} << 32);
        out[b].name = lo.name | (std::uint64_t{hi.name} << 32);
    }
}
#endif

}  // namespace kestrix::detail
#endif
