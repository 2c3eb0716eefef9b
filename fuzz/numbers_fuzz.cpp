// Arbitrary texts through the file-number rules and the number helpers. Numbers are read
// by the C library's atol rules and as the leading decimal number strtod reads, and written
// as its "%d", "%f" and "%.4g" would, so the C library (in the "C" locale) is the reference; the file-number rules are checked by what
// they promise: a split puts the text back together, a join splits into its parts.
#include "fuzz/fuzz_support.h"

#include <kestrix/folio.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Input bytes to wide texts separated by '|': a byte below 0xF8 is that character, 0xF8..0xFF
// takes the next four bytes as any 32-bit unit (a surrogate, a value above U+10FFFF, ...).
std::vector<std::wstring> Texts(const std::uint8_t* p, std::size_t n) {
    std::vector<std::wstring> out(1);
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == '|') {
            out.emplace_back();
        } else if (p[i] >= 0xF8 && i + 4 < n) {
            std::uint32_t u = 0;
            std::memcpy(&u, p + i + 1, 4);
            out.back().push_back(static_cast<wchar_t>(u));
            i += 4;
        } else {
            out.back().push_back(static_cast<wchar_t>(p[i]));
        }
    }
    return out;
}

// The text as the C library would see it: non-ASCII characters (and NUL, which would end
// the text there) become a character that no number holds.
std::string Narrow(const std::wstring& s) {
    std::string out;
    for (wchar_t c : s) out.push_back(c > 0 && c < 0x80 ? static_cast<char>(c) : '#');
    return out;
}

bool SameDouble(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

std::wstring Printf(const char* format, double v) {
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, format, v);
    return std::wstring(buf, buf + (n > 0 ? n : 0));
}

int Count(const std::wstring& s, wchar_t c) {
    int n = 0;
    for (wchar_t x : s) n += x == c;
    return n;
}

// strtod of the text's leading decimal number alone (its hexadecimal, infinity and NaN forms
// are not read), with a value beyond the range as the largest finite one.
double DecimalReference(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    const std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    auto digits = [&](std::size_t& k) {
        std::size_t from = k;
        while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
        return k - from;
    };
    std::size_t n = digits(i);
    if (i < s.size() && s[i] == '.') n += digits(++i);
    if (n == 0) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t k = i + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (digits(k) > 0) i = k;
    }
    const double v = std::strtod(s.substr(start, i - start).c_str(), nullptr);
    return std::isinf(v) ? std::copysign(DBL_MAX, v) : v;
}

void CheckNumbers(const std::wstring& t) {
    const std::string narrow = Narrow(t);
    errno = 0;
    FUZZ_CHECK(kestrix::ParseLong(t) == std::strtol(narrow.c_str(), nullptr, 10));
    const double d = kestrix::ParseDouble(t);
    FUZZ_CHECK(SameDouble(d, DecimalReference(narrow)));
    FUZZ_CHECK(std::isfinite(d));

    FUZZ_CHECK(kestrix::FormatFixed(d) == Printf("%f", d));
    // "%.4g" but where it rounds beyond the largest double.
    FUZZ_CHECK(std::fabs(d) >= 1.7975e308 || kestrix::FormatG4(d) == Printf("%.4g", d));
    FUZZ_CHECK(std::isfinite(kestrix::ParseDouble(kestrix::FormatG4(d))));
    const long l = std::strtol(narrow.c_str(), nullptr, 10);
    FUZZ_CHECK(kestrix::ParseLong(kestrix::FormatInt(l)) == l);
}

void CheckFileNumbers(const std::wstring& full, const std::wstring& page) {
    std::wstring number, pg;
    SplitFileNumber(number, pg, full);
    if (Count(full, L'-') < 2) {
        FUZZ_CHECK(number == full && pg == L"1/1");
    } else {
        FUZZ_CHECK(number + L"-" + pg == full);
        FUZZ_CHECK(Count(pg, L'-') == 0);
    }
    // The text may be one of the outputs itself.
    std::wstring same = full, other;
    SplitFileNumber(same, other, same);
    FUZZ_CHECK(same == number && other == pg);
    same = full;
    SplitFileNumber(other, same, same);
    FUZZ_CHECK(other == number && same == pg);

    // A join makes a number with a page index that splits back into its parts.
    const std::wstring joined = JoinFileNumber(number, page);
    if (kestrix::EqualsNoCase(page, L"1/1") || page.substr(0, page.rfind(L'/')).empty()) {
        FUZZ_CHECK(joined == number);
    } else if (Count(number, L'-') == 1 && Count(page, L'-') == 0) {
        std::wstring n2, p2;
        SplitFileNumber(n2, p2, joined);
        FUZZ_CHECK(n2 == number);
        FUZZ_CHECK(p2 == page.substr(0, page.rfind(L'/')));
    }
}

void CheckText(const std::wstring& a, const std::wstring& b) {
    if (kestrix::IsValidUnicode(a)) {
        FUZZ_CHECK(kestrix::FromUtf8(kestrix::ToUtf8(a)) == a);
    } else {
        bool raised = false;
        try {
            kestrix::ToUtf8(a);
        } catch (const BcStXmlError& e) {
            raised = e.code() == BcStXmlError::kInvalidArgument;
        }
        FUZZ_CHECK(raised);
    }
    const bool equal = kestrix::EqualsNoCase(a, b);
    const int ab = kestrix::CompareNoCase(a, b), ba = kestrix::CompareNoCase(b, a);
    FUZZ_CHECK(equal == (ab == 0));
    FUZZ_CHECK(ab == -ba);
    FUZZ_CHECK(equal == (kestrix::FoldCase(a) == kestrix::FoldCase(b)));
    FUZZ_CHECK(kestrix::EqualsNoCase(a, kestrix::FoldCase(a)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kestrix::fuzz::Scratch quiet;  // the silent message box
    std::vector<std::wstring> t = Texts(data, size);
    t.resize(std::max<std::size_t>(t.size(), 2));
    for (const std::wstring& s : t) CheckNumbers(s);
    CheckFileNumbers(t[0], t[1]);
    CheckText(t[0], t[1]);

    // The raw bytes as UTF-8: refused, or read back to the same bytes.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        FUZZ_CHECK(kestrix::ToUtf8(kestrix::FromUtf8(bytes)) == bytes);
    } catch (const BcStXmlError& e) {
        FUZZ_CHECK(e.code() == BcStXmlError::kInvalidArgument);
    }
    return 0;
}
