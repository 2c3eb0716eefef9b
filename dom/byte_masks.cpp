#include "dom/byte_masks.h"

// The vectors are built for their own processors whatever the rest is built for, and used only
// where the processor says it has them. Only intrinsics sit inside those regions, so that no
// inline function other code links to is built for them.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KESTRIX_BYTE_MASKS_X86 1
#include <immintrin.h>
#endif

namespace kestrix::detail {
namespace {

enum : unsigned char { kText = 1, kValue = 2, kBlank = 4, kName = 8 };

// The kinds of the 128 ASCII bytes.
struct AsciiKinds {
    alignas(64) unsigned char of[128] = {};
    constexpr AsciiKinds() {
        for (int c = 0; c < 128; ++c) {
            const bool name = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                              c == '.' || c == '-';
            of[c] = static_cast<unsigned char>(((c == '<' || c == '&' || c == ']') ? kText : 0) |
                                               ((c == '"' || c == '<' || c == '&') ? kValue : 0) |
                                               ((c == ' ' || c == '\t' || c == '\n' || c == '\r') ? kBlank : 0) |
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

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi")
// One look-up of all 64 bytes in the table of 128 kinds; bytes from 0x80 on masked off.
void ClassifyVbmi(const unsigned char* p, std::size_t blocks, BlockMasks* out) {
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
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2")
struct Half {
    unsigned text, value, blank, name;
};
inline Half ClassifyHalf(__m256i v) {
    const __m256i lt = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('<'));
    const __m256i amp = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('&'));
    const __m256i stops = _mm256_or_si256(lt, amp);
    const __m256i text = _mm256_or_si256(stops, _mm256_cmpeq_epi8(v, _mm256_set1_epi8(']')));
    const __m256i value = _mm256_or_si256(stops, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')));
    const __m256i blank = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t'))),
        _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'))));
    // A letter is 0x61 to 0x7A with bit 5 set; moved to start at -128, a range is one signed
    // comparison (and bytes from 0x80 on fall outside it).
    const __m256i lower = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
    const __m256i letter = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + 26)),
                                             _mm256_add_epi8(lower, _mm256_set1_epi8(static_cast<char>(0x80 - 'a'))));
    const __m256i digit = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + 10)),
                                            _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(0x80 - '0'))));
    const __m256i other =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('_')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('.'))),
                        _mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')));
    const __m256i name = _mm256_or_si256(_mm256_or_si256(letter, digit), other);
    return {static_cast<unsigned>(_mm256_movemask_epi8(text)), static_cast<unsigned>(_mm256_movemask_epi8(value)),
            static_cast<unsigned>(_mm256_movemask_epi8(blank)), static_cast<unsigned>(_mm256_movemask_epi8(name))};
}
void ClassifyAvx2(const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    for (std::size_t b = 0; b < blocks; ++b, p += kMaskBlock) {
        const Half lo = ClassifyHalf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
        const Half hi = ClassifyHalf(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32)));
        out[b].text = lo.text | (std::uint64_t{hi.text} << 32);
        out[b].value = lo.value | (std::uint64_t{hi.value} << 32);
        out[b].blank = lo.blank | (std::uint64_t{hi.blank} << 32);
        out[b].name = lo.name | (std::uint64_t{hi.name} << 32);
    }
}
#pragma GCC pop_options

enum class Vectors { kNone, kAvx2, kVbmi };
Vectors Available() {
    static const Vectors v = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") ? Vectors::kVbmi
                             : __builtin_cpu_supports("avx2")                                             ? Vectors::kAvx2
                                                                                                          : Vectors::kNone;
    return v;
}

}  // namespace

bool CanClassifyBlocks() { return Available() != Vectors::kNone; }

void ClassifyBlocks(const unsigned char* p, std::size_t blocks, BlockMasks* out) {
    if (Available() == Vectors::kVbmi) ClassifyVbmi(p, blocks, out);
    else ClassifyAvx2(p, blocks, out);
}
#else
bool CanClassifyBlocks() { return false; }
void ClassifyBlocks(const unsigned char* p, std::size_t blocks, BlockMasks* out) { ClassifyBlocksByBytes(p, blocks, out); }
#endif

}  // namespace kestrix::detail
