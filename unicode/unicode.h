// Code points of wide strings (wchar_t holds UTF-32 here and UTF-16 on Windows) and the
// character classes of XML names. Header-only, a target of its own (kestrix_unicode) that
// both libraries link, so that the sibling library walks text and checks names the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace kestrix::detail {

constexpr bool kWide16 = sizeof(wchar_t) == 2;
constexpr std::uint32_t kNoCodePoint = UINT32_MAX;

constexpr bool IsSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// The code unit at s[i] as an unsigned value.
constexpr std::uint32_t UnitAt(std::wstring_view s, std::size_t i) {
    std::uint32_t c = static_cast<std::uint32_t>(s[i]);
    return kWide16 ? c & 0xFFFF : c;
}

// Next code point of s at i (advancing i past it), or kNoCodePoint (advancing one unit)
// when s holds a lone surrogate or a value above U+10FFFF there.
constexpr std::uint32_t NextCodePoint(std::wstring_view s, std::size_t& i) {
    std::uint32_t c = UnitAt(s, i++);
    if (kWide16 && c >= 0xD800 && c <= 0xDBFF && i < s.size()) {
        std::uint32_t d = UnitAt(s, i);
        if (d >= 0xDC00 && d <= 0xDFFF) {
            ++i;
            return 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
        }
    }
    if (IsSurrogate(c) || c > 0x10FFFF) return kNoCodePoint;
    return c;
}

// Appends code point c (at most U+10FFFF) as one or, on UTF-16, two units.
inline void AppendCodePoint(std::wstring& out, std::uint32_t c) {
    if (kWide16 && c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
        return;
    }
    out.push_back(static_cast<wchar_t>(c));
}

// The character classes of XML 1.0 (fifth edition) names, colon left out.
constexpr bool IsNameStartChar(std::uint32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

constexpr bool IsNameChar(std::uint32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

struct CodeRange {
    std::uint32_t first, last;
};

#include "portable_names.inc"

constexpr bool InRanges(const CodeRange* ranges, std::size_t count, std::uint32_t c) {
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        if (c < ranges[mid].first) hi = mid;
        else if (c > ranges[mid].last) lo = mid + 1;
        else return true;
    }
    return false;
}

// Name characters that every XML 1.0 parser takes: those both the fourth edition (which
// parsers of the older rules follow) and the fifth edition allow, colon left out.
constexpr bool IsPortableNameStartChar(std::uint32_t c) {
    return InRanges(kPortableNameStart, std::size(kPortableNameStart), c);
}
constexpr bool IsPortableNameChar(std::uint32_t c) {
    return IsPortableNameStartChar(c) || InRanges(kPortableNameRest, std::size(kPortableNameRest), c);
}

}  // namespace kestrix::detail
