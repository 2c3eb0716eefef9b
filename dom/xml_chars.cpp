#include "dom/xml_chars.h"

#include "base/text.h"

#include <cstdint>
#include <cstring>

// The vectors are built for AVX2 whatever the rest is built for, and used only where the
// processor says it has them.
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#define KESTRIX_XML_CHARS_AVX2 1
#include <immintrin.h>
#endif

namespace kestrix::detail {

bool OnlyXmlCharsByBytes(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b < 0x20 && b != 0x9 && b != 0xA && b != 0xD) return false;
            ++i;
            continue;
        }
        const std::size_t len = Utf8SequenceLength(p + i, n - i);
        if (!len) return false;
        if (b == 0xEF && p[i + 1] == 0xBF && p[i + 2] >= 0xBE) return false;  // U+FFFE, U+FFFF
        i += len;
    }
    return true;
}

#if defined(KESTRIX_XML_CHARS_AVX2)
#pragma GCC push_options
#pragma GCC target("avx2")
namespace {

// UTF-8 checked 32 bytes at a time by looking up, for every byte, which faults its first two
// nibbles and the one before it allow, after "Validating UTF-8 In Less Than One Instruction
// Per Byte" (Keiser and Lemire, 2021). Each bit stands for one fault; a byte is wrong when a
// bit is set in all three tables.
constexpr char kTooShort = 1 << 0;   // a lead byte or ASCII after a lead byte
constexpr char kTooLong = 1 << 1;    // a continuation after ASCII
constexpr char kOverlong3 = 1 << 2;  // E0 80..9F
constexpr char kTooLarge = 1 << 3;   // above U+10FFFF
constexpr char kSurrogate = 1 << 4;  // ED A0..BF
constexpr char kOverlong2 = 1 << 5;  // C0, C1
constexpr char kTooLarge1000 = 1 << 6;
constexpr char kOverlong4 = 1 << 6;  // F0 80..8F
constexpr char kTwoConts = static_cast<char>(1 << 7);  // a continuation after one
constexpr char kCarry = kTooShort | kTooLong | kTwoConts;

// What the blocks so far left: faults found, the last block, a sequence it left open.
struct Avx2State {
    __m256i error, before, incomplete;
};

__m256i Table(char a0, char a1, char a2, char a3, char a4, char a5, char a6, char a7, char a8, char a9, char a10,
              char a11, char a12, char a13, char a14, char a15) {
    return _mm256_setr_epi8(a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a0, a1, a2, a3,
                            a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15);
}

inline void Block(Avx2State& s, __m256i v) {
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
    const __m256i byte1High = _mm256_shuffle_epi8(
        Table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts,
              kTwoConts, kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort,
              kTooShort | kOverlong3 | kSurrogate, kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),
        high1);
    constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
    const __m256i byte1Low = _mm256_shuffle_epi8(
        Table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
              kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
              kLarge | kSurrogate, kLarge, kLarge),
        _mm256_and_si256(prev1, low));
    constexpr char kCont = kTooLong | kOverlong2 | kTwoConts;
    const __m256i byte2High = _mm256_shuffle_epi8(
        Table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
              kCont | kOverlong3 | kTooLarge1000 | kOverlong4, kCont | kOverlong3 | kTooLarge,
              kCont | kSurrogate | kTooLarge, kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort,
              kTooShort),
        high2);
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

bool OnlyXmlCharsAvx2(const unsigned char* p, std::size_t n) {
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

}  // namespace
#pragma GCC pop_options
#endif

bool OnlyXmlChars(std::string_view text) {
#if defined(KESTRIX_XML_CHARS_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return OnlyXmlCharsAvx2(reinterpret_cast<const unsigned char*>(text.data()), text.size());
#endif
    return OnlyXmlCharsByBytes(text);
}

}  // namespace kestrix::detail
