// Text helpers the XML layer shares beside the public ones in <kestrix/base.h>.
#pragma once

#include "files/words.h"
#include "unicode.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace kestrix::detail {

// Length of the valid UTF-8 prefix of s: no overlong form, no surrogate, nothing above
// U+10FFFF, no sequence cut short. Equal to s.size() when all of s is valid.
std::size_t ValidUtf8Prefix(std::string_view s);

// Length of the valid multi-byte UTF-8 sequence at p, whose first byte is 0x80 or above and
// which has left bytes up to the end of its text; 0 when the bytes there are not one.
inline std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t left) {
    const unsigned char b = p[0];
    if (b < 0xE0) return b >= 0xC2 && left >= 2 && (p[1] & 0xC0) == 0x80 ? 2 : 0;  // below 0xC2: overlong or no lead byte
    if (b < 0xF0) {
        if (left < 3 || (p[2] & 0xC0) != 0x80) return 0;
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80;  // overlong below
        const unsigned char hi = b == 0xED ? 0x9F : 0xBF;  // surrogates above
        return p[1] >= lo && p[1] <= hi ? 3 : 0;
    }
    if (b > 0xF4 || left < 4 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) return 0;
    const unsigned char lo = b == 0xF0 ? 0x90 : 0x80;  // overlong below
    const unsigned char hi = b == 0xF4 ? 0x8F : 0xBF;  // above U+10FFFF
    return p[1] >= lo && p[1] <= hi ? 4 : 0;
}

// Whether the zero-ended texts a and b are the same, eight bytes at a time (names of
// attributes and elements, compared on every walk of a write).
inline bool SameZeroEnded(const char* a, const char* b) {
    for (std::uint64_t wa, wb; LoadWordInPage(a, wa) && LoadWordInPage(b, wb); a += 8, b += 8) {
        const std::uint64_t differ = wa ^ wb;
        if (const std::uint64_t zero = ZeroBytes(wa)) {
            // Up to and with a's terminator: the bits below the lowest zero byte's top bit.
            const std::uint64_t upTo = zero ^ (zero - 1);
            return (differ & upTo) == 0;
        }
        if (differ) return false;
    }
    return std::strcmp(a, b) == 0;
}

// EqualsNoCase(FromUtf8(utf8), wide) for valid UTF-8 (all a document holds), told without
// making the wide text: for a name or key as the document holds it, compared with the
// system's own. Bytes that are no UTF-8 equal nothing, or raise as FromUtf8 does.
bool Utf8EqualsNoCase(std::string_view utf8, std::wstring_view wide);

// A name or key as the document holds it (UTF-8), to be compared ignoring case with the
// system's own wide ones, one after the other, as Utf8EqualsNoCase does: an ASCII one (most
// are) is told from another of a different length without looking at its characters.
class StoredName {
public:
    explicit StoredName(const char* utf8);
    bool Is(std::wstring_view wide) const;

private:
    std::string_view utf8_;
    bool ascii_ = true;
};

// Whether the UTF-8 text utf8 (zero-ended) is the UTF-8 form of w, told without converting
// either: for an update in place that changes nothing, which most of a rewrite is.
bool SameText(const char* utf8, std::wstring_view w);

// ToUtf8 into out (replacing what it held), so that a caller converting many texts can
// reuse one buffer. Raises as ToUtf8 does.
void ToUtf8Into(std::wstring_view s, std::string& out);

// FoldCase of s, in place (folding keeps the number of code units), so that a caller folding
// many keys can reuse one buffer.
void FoldCaseInPlace(std::wstring& s);

// The UTF-8 bytes of the code point c (at most U+10FFFF) at o; the end of them.
inline char* PutUtf8(std::uint32_t c, char* o) {
    if (c < 0x80) {
        *o++ = static_cast<char>(c);
    } else if (c < 0x800) {
        *o++ = static_cast<char>(0xC0 | (c >> 6));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *o++ = static_cast<char>(0xE0 | (c >> 12));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *o++ = static_cast<char>(0xF0 | (c >> 18));
        *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return o;
}

// How many of the n units at s from the first on are printable ASCII (space to 0x7F), copied
// as bytes to out: eight units at a time where the processor has vectors.
std::size_t CopyPrintableAscii(const wchar_t* s, std::size_t n, char* out);

// The one UTF-8 encoder: s into out (replacing what it held), refusing a unit that is not
// valid Unicode and a code point c for which allowed(c) is false. Printable ASCII (space to
// 0x7F) and U+0800 to U+D7FF (most East Asian characters) are taken without asking allowed:
// it must allow them. out is unspecified after a refusal.
enum class EncodeFault { kNone, kNotUnicode, kNotAllowed };
template <class Allowed>
EncodeFault EncodeUtf8(std::wstring_view s, std::string& out, Allowed&& allowed) {
    // Every text a write puts into a file comes through here, and most are printable ASCII
    // (numbers, identifiers, paths): room for one byte a unit first, and for the longest form
    // (three bytes per unit on UTF-16, four on UTF-32) from the first unit that is not, then
    // cut to length. The units of the basic plane are taken as they stand, without pairing.
    const std::size_t n = s.size();
    out.resize(n);
    std::size_t i = CopyPrintableAscii(s.data(), n, out.data());
    if (i == n) return EncodeFault::kNone;
    out.resize(i + (n - i) * (kWide16 ? 3 : 4));
    char* o = out.data() + i;
    while (i < n) {
        std::uint32_t c = UnitAt(s, i);
        if (c < 0x80) {
            if (c >= 0x20) {
                const std::size_t run = CopyPrintableAscii(s.data() + i, n - i, o);
                i += run;
                o += run;
                continue;
            }
            if (!allowed(c)) return EncodeFault::kNotAllowed;
            *o++ = static_cast<char>(c);
            ++i;
            continue;
        }
        if (c >= 0x800 && c < 0xD800) {
            o[0] = static_cast<char>(0xE0 | (c >> 12));
            o[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            o[2] = static_cast<char>(0x80 | (c & 0x3F));
            o += 3;
            ++i;
            continue;
        }
        if (c < 0xD800 || (c >= 0xE000 && c < 0x10000)) {
            ++i;
        } else {
            c = NextCodePoint(s, i);
            if (c == kNoCodePoint) return EncodeFault::kNotUnicode;
        }
        if (!allowed(c)) return EncodeFault::kNotAllowed;
        o = PutUtf8(c, o);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return EncodeFault::kNone;
}

// The UTF-8 form of a path into out; false when no file can have that name: it holds a NUL
// (where the system would cut it) or a unit that is not valid Unicode.
bool PathToUtf8(std::wstring_view path, std::string& out);
// The UTF-8 form of a path to show, also of one PathToUtf8 refuses: what cannot be
// converted (a NUL, a unit that is not valid Unicode) shows as U+FFFD.
std::string ToUtf8Lossy(std::wstring_view path);

// A number read from a file into a 32-bit field: the long clamped to the int range.
int ClampToInt(long v);

}  // namespace kestrix::detail
