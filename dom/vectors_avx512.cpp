// The AVX-512 path: the character check 64 bytes a step (F and BW), and with VBMI the masks
// by one look-up of all 64 bytes. Built for those instructions whatever the rest is built for,
// and called only where the processor has them (PathFor). Only intrinsics are called inside
// these functions, so that no inline function other code links to is built for them.
#include "dom/vector_kernels.h"

#if defined(KESTRIX_X86_VECTORS)
#include "dom/vector_tables.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace kestrix::detail {
using namespace vectors;
namespace {

// The same check 64 bytes at a time. A byte found wrong leaves a byte of error that is not
// zero; its value does not matter, so a fault found as a mask of bytes writes there whatever
// vector is at hand that is not zero at those bytes.
KESTRIX_VECTORS_FOR("avx512f,avx512bw") __m512i Table512(const Lanes& t) { return _mm512_load_si512(t.bytes); }

// C0 controls other than the three blanks: below 0x20 and not given back by the table that
// holds 9, 10 and 13 at their own places (what it gives a control is never zero).
KESTRIX_VECTORS_FOR("avx512f,avx512bw") inline __m512i Controls512(__m512i error, __m512i v) {
    const __m512i blank = _mm512_shuffle_epi8(Table512(kBlanks), v);
    const __mmask64 control =
        _mm512_mask_cmpneq_epi8_mask(_mm512_cmplt_epu8_mask(v, _mm512_set1_epi8(0x20)), blank, v);
    return _mm512_mask_mov_epi8(error, control, blank);
}

// A lead byte among the last three of the block before one all ASCII: its sequence cut short.
KESTRIX_VECTORS_FOR("avx512f,avx512bw") inline __m512i CutShort512(__m512i error, __m512i before) {
    const __m512i lastLeads = _mm512_set_epi32(static_cast<int>(0xBFDFEFFF), -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                               -1, -1, -1, -1, -1, -1);
    return _mm512_or_si512(error, _mm512_subs_epu8(before, lastLeads));
}

// The UTF-8 faults and U+FFFE/U+FFFF of block v, after the block before it.
KESTRIX_VECTORS_FOR("avx512f,avx512bw") inline __m512i Utf8Faults512(__m512i error, __m512i before, __m512i v) {
    // The byte before each byte, and the two and three before it: each lane beside the one
    // before it (the last lane of the block before for the first), then shifted in. The
    // masked form, as the plain one warns of an uninitialized value inside GCC 12's header.
    const __m512i joined = _mm512_maskz_alignr_epi64(0xFF, v, before, 6);
    const __m512i prev1 = _mm512_alignr_epi8(v, joined, 15);
    const __m512i prev2 = _mm512_alignr_epi8(v, joined, 14);
    const __m512i prev3 = _mm512_alignr_epi8(v, joined, 13);
    const __m512i low = _mm512_set1_epi8(0x0F);
    const __m512i high1 = _mm512_and_si512(_mm512_srli_epi16(prev1, 4), low);
    const __m512i high2 = _mm512_and_si512(_mm512_srli_epi16(v, 4), low);
    const __m512i byte1High = _mm512_shuffle_epi8(Table512(kByte1High), high1);
    const __m512i byte1Low = _mm512_shuffle_epi8(Table512(kByte1Low), _mm512_and_si512(prev1, low));
    const __m512i byte2High = _mm512_shuffle_epi8(Table512(kByte2High), high2);
    // a & b & c
    const __m512i special = _mm512_ternarylogic_epi32(byte1High, byte1Low, byte2High, 0x80);
    // Only the third byte of a sequence of three or four, or the fourth of four, may be a
    // second continuation in a row: (a | b) & c.
    const __m512i must = _mm512_ternarylogic_epi32(
        _mm512_subs_epu8(prev2, _mm512_set1_epi8(static_cast<char>(0xE0 - 0x80))),
        _mm512_subs_epu8(prev3, _mm512_set1_epi8(static_cast<char>(0xF0 - 0x80))), _mm512_set1_epi8(kTwoConts), 0xA8);
    // error | (must ^ special)
    error = _mm512_ternarylogic_epi32(error, must, special, 0xF6);
    // U+FFFE and U+FFFF: EF BF BE, EF BF BF. After EF BF a byte from C0 up is wrong anyway,
    // so from BE up is enough.
    __mmask64 nonCharacter = _mm512_cmpeq_epi8_mask(prev2, _mm512_set1_epi8(static_cast<char>(0xEF)));
    nonCharacter = _mm512_mask_cmpeq_epi8_mask(nonCharacter, prev1, _mm512_set1_epi8(static_cast<char>(0xBF)));
    nonCharacter = _mm512_mask_cmpge_epu8_mask(nonCharacter, v, _mm512_set1_epi8(static_cast<char>(0xBE)));
    return _mm512_mask_mov_epi8(error, nonCharacter, v);
}

}  // namespace

KESTRIX_VECTORS_FOR("avx512f,avx512bw") bool OnlyXmlCharsAvx512(const unsigned char* p, std::size_t n) {
    __m512i error = _mm512_setzero_si512(), before = _mm512_setzero_si512();
    // Two blocks a step, in runs of steps with a byte from 0x80 up and runs of steps all
    // ASCII. Where ASCII and other blocks take turns, two blocks all ASCII are rare, so the
    // runs are long and the branches guessed right. Each run tests the next step at its end,
    // so that the run's constants are loaded once before it, not in every step.
    std::size_t i = 0;
    while (i + 128 <= n) {
        __m512i a = _mm512_loadu_si512(p + i);
        __m512i b = _mm512_loadu_si512(p + i + 64);
        if (_mm512_movepi8_mask(_mm512_or_si512(a, b))) {
            do {
                error = Controls512(Controls512(error, a), b);
                error = Utf8Faults512(Utf8Faults512(error, before, a), a, b);
                before = b;
                i += 128;
                if (i + 128 > n) break;
                a = _mm512_loadu_si512(p + i);
                b = _mm512_loadu_si512(p + i + 64);
            } while (_mm512_movepi8_mask(_mm512_or_si512(a, b)));
        } else {
            error = CutShort512(error, before);
            do {
                error = Controls512(Controls512(error, a), b);
                before = b;
                i += 128;
                if (i + 128 > n) break;
                a = _mm512_loadu_si512(p + i);
                b = _mm512_loadu_si512(p + i + 64);
            } while (!_mm512_movepi8_mask(_mm512_or_si512(a, b)));
        }
    }
    // The rest a block at a time, the last through a padded copy as above. When nothing is
    // left, a block of spaces still tells a sequence cut short at the end.
    unsigned char last[64];
    std::memset(last, ' ', sizeof last);
    for (bool more = true; more; i += 64) {
        __m512i v;
        if (i + 64 <= n) {
            v = _mm512_loadu_si512(p + i);
        } else {
            if (n > i) std::memcpy(last, p + i, n - i);
            v = _mm512_loadu_si512(last);
            more = false;
        }
        error = Controls512(error, v);
        error = _mm512_movepi8_mask(v) ? Utf8Faults512(error, before, v) : CutShort512(error, before);
        before = v;
    }
    return !_mm512_test_epi8_mask(error, error);
}

#if defined(KESTRIX_VECTOR_MASKS)
// One look-up of all 64 bytes in the table of 128 kinds; bytes from 0x80 on masked off.
KESTRIX_VECTORS_FOR("avx512f,avx512bw,avx512vbmi") void ClassifyBlocksVbmi(const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    const __m512i low = _mm512_load_si512(reinterpret_cast<const void*>(kAscii.of));
    const __m512i high = _mm512_load_si512(reinterpret_cast<const void*>(kAscii.of + 64));
    for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
        const __m512i v = _mm512_loadu_si512(reinterpret_cast<const void*>(p));
        const __m512i kinds = _mm512_permutex2var_epi8(low, v, high);
        const __mmask64 ascii = ~_mm512_movepi8_mask(v);
        out[b].text = _mm512_mask_test_epi8_mask(ascii, kinds, _mm512_set1_epi8(kText));
        out[b].value = _mm512_mask_test_epi8_mask(ascii, kinds, _mm512_set1_epi8(kValue));
        out[b].blank = _mm512_mask_test_epi8_mask(ascii, kinds, _mm512_set1_epi8(kBlank));
        out[b].name = _mm512_mask_test_epi8_mask(ascii, kinds, _mm512_set1_epi8(kName));
    }
}
#endif

}  // namespace kestrix::detail
#endif
