// Text conversion, case-insensitive comparison and number texts: the one place each of
// these is done, so that every record reads and writes the same way under any locale.
#include "base/errors.h"
#include "base/text.h"
#include "unicode.h"

#include <kestrix/base.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kestrix {
namespace {

using detail::AppendCodePoint;
using detail::IsSurrogate;
using detail::kNoCodePoint;
using detail::kWide16;
using detail::NextCodePoint;
using detail::UnitAt;

struct FoldRun {
    std::uint32_t start;
    int count;
    int delta;
    int stride;
};

constexpr FoldRun kFoldRuns[] = {
#include "base/case_fold_table.inc"
};

// Code points from here to there (CJK among them) have no case: no look-up for them.
constexpr std::uint32_t kCaselessFrom = 0x3000, kCaselessTo = 0xA640;
constexpr bool NoFoldRunBetween(std::uint32_t from, std::uint32_t to) {
    for (const FoldRun& r : kFoldRuns) {
        std::uint32_t last = r.start + static_cast<std::uint32_t>((r.count - 1) * r.stride);
        if (last >= from && r.start < to) return false;
    }
    return true;
}
static_assert(NoFoldRunBetween(kCaselessFrom, kCaselessTo));

// No character folds to one outside its plane (basic or supplementary), so that folding
// keeps the number of UTF-16 code units.
constexpr bool FoldsStayInTheirPlane() {
    for (const FoldRun& r : kFoldRuns)
        for (int k = 0; k < r.count; ++k) {
            const std::int64_t from = r.start + static_cast<std::int64_t>(k) * r.stride, to = from + r.delta;
            if ((from > 0xFFFF) != (to > 0xFFFF)) return false;
        }
    return true;
}
static_assert(FoldsStayInTheirPlane());

// The fold of an ASCII character: the one step most compares of names need, inline.
constexpr std::uint32_t FoldAscii(std::uint32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

std::uint32_t FoldCodePoint(std::uint32_t c) {
    if (c < 0x80) return FoldAscii(c);
    if (c >= kCaselessFrom && c < kCaselessTo) return c;
    auto it = std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), c,
                               [](std::uint32_t v, const FoldRun& r) { return v < r.start; });
    if (it == std::begin(kFoldRuns)) return c;
    const FoldRun& r = *(it - 1);
    std::uint32_t off = c - r.start;
    if (off % static_cast<std::uint32_t>(r.stride) != 0) return c;
    if (off / static_cast<std::uint32_t>(r.stride) >= static_cast<std::uint32_t>(r.count)) return c;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(c) + r.delta);
}

// The folded code point of s at i, advancing i past it. An invalid unit stands for itself,
// above every character (all 32 bits of it: a unit may use the top bit too).
constexpr std::uint64_t kInvalidUnit = std::uint64_t{1} << 32;
std::uint64_t NextFolded(std::wstring_view s, std::size_t& i) {
    std::size_t at = i;
    std::uint32_t c = NextCodePoint(s, i);
    if (c == kNoCodePoint) return kInvalidUnit | detail::UnitAt(s, at);
    return FoldCodePoint(c);
}

bool IsCSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The ASCII prefix of s that may belong to a number, for from_chars.
std::string NarrowPrefix(std::wstring_view s, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < s.size() && s[i] > 0 && s[i] < 0x80 && !IsCSpace(s[i]); ++i)
        out.push_back(static_cast<char>(s[i]));
    return out;
}

std::wstring Widen(const char* first, const char* last) { return std::wstring(first, last); }

}  // namespace

std::string ToUtf8(std::wstring_view s) {
    std::string out;
    detail::ToUtf8Into(s, out);
    if (out.capacity() - out.size() > 4096) out.shrink_to_fit();  // a long text kept by the caller
    return out;
}

std::wstring FromUtf8(std::string_view s) {
    // Checked and decoded in one pass, as every attribute of every file read comes through
    // here. At most one unit per byte (two for a four-byte sequence on UTF-16): written in
    // place, then cut to length.
    std::wstring out(s.size(), L'\0');
    wchar_t* o = out.data();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        // Runs of ASCII (identifiers, numbers) eight bytes at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                for (std::size_t k = 0; k < 8; ++k) o[k] = static_cast<wchar_t>(p[i + k]);
                o += 8;
                i += 8;
                continue;
            }
        }
        unsigned char b = p[i];
        if (b < 0x80) {
            *o++ = static_cast<wchar_t>(b);
            ++i;
            continue;
        }
        // The same ranges as the check of a loaded file: no overlong forms, no surrogates,
        // nothing above U+10FFFF, no sequence cut short.
        std::size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        std::uint32_t c;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            c = b & 0x0F;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            c = b & 0x07;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            len = 0;
        }
        if (len == 0 || len > n - i || p[i + 1] < lo || p[i + 1] > hi)
            detail::RaiseXmlError(BcStXmlError::kInvalidArgument, "bytes are not valid UTF-8");
        c = (c << 6) | (p[i + 1] & 0x3F);
        for (std::size_t k = 2; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                detail::RaiseXmlError(BcStXmlError::kInvalidArgument, "bytes are not valid UTF-8");
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        if (kWide16 && c >= 0x10000) {
            c -= 0x10000;
            *o++ = static_cast<wchar_t>(0xD800 + (c >> 10));
            *o++ = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
        } else {
            *o++ = static_cast<wchar_t>(c);
        }
        i += len;
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

bool IsValidUnicode(std::wstring_view s) {
    for (std::size_t i = 0; i < s.size();)
        if (NextCodePoint(s, i) == kNoCodePoint) return false;
    return true;
}

wchar_t FoldCase(wchar_t c) {
    std::uint32_t u = detail::UnitAt(std::wstring_view(&c, 1), 0);
    if (IsSurrogate(u) || u > 0x10FFFF) return c;
    std::uint32_t f = FoldCodePoint(u);
    // A 16-bit unit can only fold to a 16-bit unit; mappings that cross planes do not exist.
    return static_cast<wchar_t>(f);
}

std::wstring FoldCase(std::wstring_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        std::size_t at = i;
        std::uint64_t c = NextFolded(s, i);
        if (c & kInvalidUnit)
            out.push_back(s[at]);
        else
            AppendCodePoint(out, static_cast<std::uint32_t>(c));
    }
    return out;
}

// Folds as it goes, without copies: the folio's readers compare every attribute name.
int CompareNoCase(std::wstring_view a, std::wstring_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i] == b[j] && static_cast<std::uint32_t>(a[i]) < 0x80) {
            ++i;
            ++j;
            continue;
        }
        std::uint64_t x = NextFolded(a, i), y = NextFolded(b, j);
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    // Folding keeps a character in its plane, so texts equal under it are equally long in
    // code units: the length tells most names apart without folding any, and texts that are
    // the same unit for unit (a key or GUID compared with itself) need no folding either.
    return a.size() == b.size() && (a == b || CompareNoCase(a, b) == 0);
}

namespace detail {

bool Utf8EqualsNoCase(std::string_view utf8, std::wstring_view wide) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0, j = 0;
    while (i < n) {
        if (j >= wide.size()) return false;
        std::uint32_t c = p[i];
        if (c < 0x80) {
            ++i;
            if (static_cast<std::uint32_t>(wide[j]) < 0x80) {
                if (FoldAscii(c) != FoldAscii(static_cast<std::uint32_t>(wide[j]))) return false;
                ++j;
                continue;
            }
        } else {
            const std::size_t len = Utf8SequenceLength(p + i, n - i);
            if (!len) return EqualsNoCase(FromUtf8(utf8), wide);  // as the wide way reads it
            c &= len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07;
            for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (p[i + k] & 0x3F);
            i += len;
        }
        // Folding keeps a character in its plane, so both sides keep step in code units.
        if (FoldCodePoint(c) != NextFolded(wide, j)) return false;
    }
    return j == wide.size();
}

StoredName::StoredName(const char* utf8) : utf8_(utf8) {
    for (const char c : utf8_)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii_ = false;
            break;
        }
}

bool StoredName::Is(std::wstring_view wide) const {
    // Each ASCII character is one code unit, and so is each character that folds to one.
    if (ascii_ && utf8_.size() != wide.size()) return false;
    // Most often the file spells the name as the system does: then unit for unit, unfolded.
    if (ascii_ && std::equal(utf8_.begin(), utf8_.end(), wide.begin(),
                             [](char c, wchar_t w) { return static_cast<wchar_t>(c) == w; }))
        return true;
    return Utf8EqualsNoCase(utf8_, wide);
}

}  // namespace detail

std::wstring FormatInt(long long v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return Widen(buf, r.ptr);
}

// What a file gets for a value that is no finite number: NaN as 0, an infinity as the largest
// finite number of its sign, so that every number written reads back as a finite one.
double Writable(double v) {
    if (std::isnan(v)) return 0.0;
    if (std::isinf(v)) return std::copysign(std::numeric_limits<double>::max(), v);
    return v;
}

std::wstring FormatFixed(double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, Writable(v), std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return L"0.000000";
    return Widen(buf, r.ptr);
}

std::wstring FormatG4(double v) {
    char buf[64];
    v = Writable(v);
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 4);
    if (r.ec != std::errc()) return L"0";
    double back = 0;
    if (std::from_chars(buf, r.ptr, back).ec == std::errc::result_out_of_range) {
        // Rounded up beyond the largest double ("1.798e+308"): the largest four digits below it.
        r = std::to_chars(buf, buf + sizeof buf, std::copysign(1.797e308, v), std::chars_format::general, 4);
    }
    return Widen(buf, r.ptr);
}

long ParseLong(std::wstring_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsCSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
    // Accumulate as negative so that the most negative value fits; clamp on overflow.
    long value = 0;
    constexpr long kMin = std::numeric_limits<long>::min();
    bool overflow = false;
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        long d = s[i] - L'0';
        if (value < (kMin + d) / 10) {
            overflow = true;
            continue;
        }
        value = value * 10 - d;
    }
    if (overflow) return negative ? kMin : std::numeric_limits<long>::max();
    if (!negative) return value == kMin ? std::numeric_limits<long>::max() : -value;
    return value;
}

namespace {

// The decimal number at the start of t: digits with at most one point (at least one digit),
// then an exponent only when it has digits. Its length, 0 when there is none.
std::size_t NumberLength(std::string_view t) {
    auto digit = [&](std::size_t k) { return k < t.size() && t[k] >= '0' && t[k] <= '9'; };
    std::size_t i = 0, digits = 0;
    for (; digit(i); ++i) ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; digit(i); ++i) ++digits;
    if (digits == 0) return 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        std::size_t k = j;
        while (digit(k)) ++k;
        if (k > j) return k;
    }
    return i;
}

// Whether a number (as NumberLength takes it) that does not fit a double is below its
// range rather than above: where its first non-zero digit stands, moved by the exponent.
bool BelowRange(std::string_view t) {
    std::size_t point = t.find('.');
    std::size_t mark = t.find_first_of("eE");
    std::string_view digits = t.substr(0, mark);
    if (point == std::string_view::npos || point > digits.size()) point = digits.size();
    std::size_t first = digits.find_first_not_of("0.");
    if (first == std::string_view::npos) return true;
    // Position of the first digit: > 0 before the point, <= 0 after it.
    long long place = first < point ? static_cast<long long>(point - first) : -static_cast<long long>(first - point - 1);
    long long exponent = 0;
    if (mark != std::string_view::npos) {
        std::size_t j = mark + 1;
        bool minus = j < t.size() && t[j] == '-';
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        for (; j < t.size(); ++j) exponent = std::min<long long>(exponent * 10 + (t[j] - '0'), 1000000000);
        if (minus) exponent = -exponent;
    }
    return place + exponent < 0;
}

}  // namespace

double ParseDouble(std::wstring_view s) {
    std::size_t i = 0;
    while (i < s.size() && IsCSpace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
    // Decimal only: "0x10" is the number 0 followed by text, "inf" and "nan" are no number.
    const std::string text = NarrowPrefix(s, i);
    const std::size_t length = NumberLength(text);
    if (length == 0) return 0.0;  // no number, and so no sign either
    const std::string_view number = std::string_view(text).substr(0, length);
    double value = 0.0;
    auto r = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    // Too small is 0; too large the largest finite number, never an infinity.
    if (r.ec == std::errc::result_out_of_range)
        value = BelowRange(number) ? 0.0 : std::numeric_limits<double>::max();
    else if (r.ec != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

}  // namespace kestrix

namespace kestrix::detail {

void ToUtf8Into(std::wstring_view s, std::string& out) {
    if (EncodeUtf8(s, out, [](std::uint32_t) { return true; }) != EncodeFault::kNone)
        RaiseXmlError(BcStXmlError::kInvalidArgument, "text is not valid Unicode (a lone surrogate or a value above U+10FFFF)");
}

void FoldCaseInPlace(std::wstring& s) {
    const std::wstring_view v(s);
    for (std::size_t i = 0; i < v.size();) {
        const std::size_t at = i;
        const std::uint64_t c = NextFolded(v, i);
        if (c & kInvalidUnit) continue;  // an invalid unit stands for itself
        // The folded character takes as many units as the one it replaces (it stays in its plane).
        if (kWide16 && c >= 0x10000) {
            const std::uint32_t d = static_cast<std::uint32_t>(c) - 0x10000;
            s[at] = static_cast<wchar_t>(0xD800 + (d >> 10));
            s[at + 1] = static_cast<wchar_t>(0xDC00 + (d & 0x3FF));
        } else {
            s[at] = static_cast<wchar_t>(c);
        }
    }
}

std::size_t CopyPrintableAscii(const wchar_t* s, std::size_t n, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        __m128i bytes;
        if constexpr (kWide16) {
            // As signed numbers, units from 0x8000 on are below the space.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(v, _mm_set1_epi16(0x20)),
                                                 _mm_cmpgt_epi16(v, _mm_set1_epi16(0x7F)));
            if (_mm_movemask_epi8(outside)) break;
            bytes = _mm_packus_epi16(v, v);
        } else {
            // As signed numbers, units from 0x80000000 on are below the space.
            const __m128i space = _mm_set1_epi32(0x20), top = _mm_set1_epi32(0x7F);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4));
            const __m128i outside = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(a, space), _mm_cmpgt_epi32(a, top)),
                                                 _mm_or_si128(_mm_cmplt_epi32(b, space), _mm_cmpgt_epi32(b, top)));
            if (_mm_movemask_epi8(outside)) break;
            const __m128i halves = _mm_packs_epi32(a, b);
            bytes = _mm_packus_epi16(halves, halves);
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), bytes);
    }
#endif
    for (; i < n; ++i) {
        const std::uint32_t c = kWide16 ? static_cast<std::uint32_t>(s[i]) & 0xFFFF : static_cast<std::uint32_t>(s[i]);
        if (c < 0x20 || c > 0x7F) break;
        out[i] = static_cast<char>(c);
    }
    return i;
}

std::size_t ValidUtf8Prefix(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            // Runs of ASCII eight bytes at a time.
            while (i + 8 <= n) {
                std::uint64_t word;
                std::memcpy(&word, p + i, 8);
                if (word & 0x8080808080808080ull) break;
                i += 8;
            }
            continue;
        }
        const std::size_t len = Utf8SequenceLength(p + i, n - i);
        if (!len) return i;
        i += len;
    }
    return n;
}

bool PathToUtf8(std::wstring_view path, std::string& out) {
    if (EncodeUtf8(path, out, [](std::uint32_t c) { return c != 0; }) == EncodeFault::kNone) return true;
    out.clear();
    return false;
}

std::string ToUtf8Lossy(std::wstring_view path) {
    std::string out;
    if (PathToUtf8(path, out)) return out;
    out.clear();
    std::string one;
    for (wchar_t c : path) out += PathToUtf8(std::wstring_view(&c, 1), one) ? one : "\xEF\xBF\xBD";
    return out;
}

int ClampToInt(long v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

bool SameText(const char* utf8, std::wstring_view w) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    std::size_t i = 0;
    // Runs of ASCII eight bytes at a time, while eight units of w are left to compare them with.
    for (std::uint64_t word; i + 8 <= w.size() && LoadWordInPage(reinterpret_cast<const char*>(p), word);) {
        if ((word & 0x8080808080808080ull) || ZeroBytes(word)) break;
#if defined(__SSE2__) && defined(__x86_64__)
        // The eight bytes widened to units and compared with eight units at once.
        const __m128i zero = _mm_setzero_si128();
        const __m128i units = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(word)), zero);
        int same;
        if constexpr (kWide16) {
            same = _mm_movemask_epi8(
                _mm_cmpeq_epi16(units, _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.data() + i))));
        } else {
            same = _mm_movemask_epi8(_mm_and_si128(
                _mm_cmpeq_epi32(_mm_unpacklo_epi16(units, zero),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.data() + i))),
                _mm_cmpeq_epi32(_mm_unpackhi_epi16(units, zero),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(w.data() + i + 4)))));
        }
        if (same != 0xFFFF) return false;
#else
        std::uint32_t differ = 0;
        for (std::size_t k = 0; k < 8; ++k)
            differ |= static_cast<std::uint32_t>(w[i + k]) ^ static_cast<std::uint32_t>((word >> (8 * k)) & 0xFF);
        if (differ) return false;
#endif
        p += 8;
        i += 8;
    }
    // The end of an ASCII text in one word: its length, then its bytes against the units left.
    if (std::uint64_t word; LoadWordInPage(reinterpret_cast<const char*>(p), word)) {
        if (const std::uint64_t zero = ZeroBytes(word)) {
            const std::size_t left = static_cast<std::size_t>(std::countr_zero(zero)) / 8;
            const std::uint64_t bytes = left ? word & (~std::uint64_t{0} >> (64 - 8 * left)) : 0;
            if (!(bytes & 0x8080808080808080ull)) {
                if (w.size() - i != left) return false;
                std::uint32_t differ = 0;
                for (std::size_t k = 0; k < left; ++k)
                    differ |= static_cast<std::uint32_t>(w[i + k]) ^ static_cast<std::uint32_t>((bytes >> (8 * k)) & 0xFF);
                return differ == 0;
            }
        }
    }
    for (; *p; ++i) {
        if (i >= w.size()) return false;
        if (*p < 0x80) {
            if (static_cast<std::uint32_t>(w[i]) != *p) return false;
            ++p;
            continue;
        }
        // Three bytes (most characters of East Asian texts): two continuations (neither is
        // the terminator) and no overlong form or surrogate.
        if ((*p & 0xF0) == 0xE0 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            const std::uint32_t c = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
            if (c < 0x800 || (c >= 0xD800 && c < 0xE000) || static_cast<std::uint32_t>(w[i]) != c) return false;
            p += 3;
            continue;
        }
        // The bytes left up to the terminator, at most four, none read past it.
        const std::size_t left = !p[1] ? 1 : !p[2] ? 2 : !p[3] ? 3 : 4;
        const std::size_t n = Utf8SequenceLength(p, left);
        if (n == 0) return false;
        std::uint32_t c = n == 2 ? (p[0] & 0x1Fu) : n == 3 ? (p[0] & 0x0Fu) : (p[0] & 0x07u);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (p[k] & 0x3Fu);
        p += n;
        if constexpr (sizeof(wchar_t) == 2) {
            if (c >= 0x10000) {
                c -= 0x10000;
                if (i + 1 >= w.size() || static_cast<std::uint32_t>(w[i]) != 0xD800 + (c >> 10) ||
                    static_cast<std::uint32_t>(w[i + 1]) != 0xDC00 + (c & 0x3FF))
                    return false;
                ++i;
                continue;
            }
        }
        if (static_cast<std::uint32_t>(w[i]) != c) return false;
    }
    return i == w.size();
}

}  // namespace kestrix::detail
