#include "dom/xml_chars.h"

#include "base/text.h"
#include "dom/cpu_vectors.h"

#include <cstdint>
#include <cstring>

// The vectors are built for AVX2 and AVX-512 whatever the rest is built for, and used only
// where the processor says it has them.
#if defined(KESTRIX_X86_VECTORS)
#define KESTRIX_XML_CHARS_AVX2 1
#define KESTRIX_XML_CHARS_AVX512 1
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
namespace {

// UTF-8 checked a block at a time by looking up, for every byte, which faults its first two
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
constexpr char kLarge = kCarry | kTooLarge | kTooLarge1000;
constexpr char kCont = kTooLong | kOverlong2 | kTwoConts;

// A table of 16 bytes in each 16-byte lane of a vector, as the byte shuffles look up within
// a lane; the AVX2 path takes the first two lanes.
struct Lanes {
    alignas(64) char bytes[64];
};

constexpr Lanes InEveryLane(const char (&table)[16]) {
    Lanes lanes{};
    for (int i = 0; i < 64; ++i) lanes.bytes[i] = table[i % 16];
    return lanes;
}

// The faults a byte's high nibble allows when it is the first byte of a pair, its low
// nibble, and the second byte's high nibble.
constexpr Lanes kByte1High = InEveryLane({kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                                          kTooLong, kTwoConts, kTwoConts, kTwoConts, kTwoConts,
                                          kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
                                          kTooShort | kTooLarge | kTooLarge1000 | kOverlong4});
constexpr Lanes kByte1Low = InEveryLane({kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry,
                                         kCarry, kCarry | kTooLarge, kLarge, kLarge, kLarge, kLarge, kLarge, kLarge,
                                         kLarge, kLarge, kLarge | kSurrogate, kLarge, kLarge});
constexpr Lanes kByte2High = InEveryLane({kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
                                          kTooShort, kTooShort, kCont | kOverlong3 | kTooLarge1000 | kOverlong4,
                                          kCont | kOverlong3 | kTooLarge, kCont | kSurrogate | kTooLarge,
                                          kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort});
// Tab, line feed and carriage return at their own places.
constexpr Lanes kBlanks = InEveryLane({-1, -1, -1, -1, -1, -1, -1, -1, -1, 0x9, 0xA, -1, -1, 0xD, -1, -1});

}  // namespace
#endif

#if defined(KESTRIX_XML_CHARS_AVX2)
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

}  // namespace
#endif

#if defined(KESTRIX_XML_CHARS_AVX512)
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

}  // namespace
#endif

bool OnlyXmlCharsWith(CpuVectors way, std::string_view text) {
    [[maybe_unused]] const auto* p = reinterpret_cast<const unsigned char*>(text.data());
#if defined(KESTRIX_XML_CHARS_AVX512)
    if (way >= CpuVectors::kAvx512) return OnlyXmlCharsAvx512(p, text.size());
#endif
#if defined(KESTRIX_XML_CHARS_AVX2)
    if (way >= CpuVectors::kAvx2) return OnlyXmlCharsAvx2(p, text.size());
#endif
    (void)way;
    return OnlyXmlCharsByBytes(text);
}

bool OnlyXmlChars(std::string_view text) { return OnlyXmlCharsWith(VectorsHere(), text); }

}  // namespace kestrix::detail
