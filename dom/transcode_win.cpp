// Named encodings on Windows. MultiByteToWideChar knows no UTF-16 or UTF-32 code page,
// so the Unicode forms are read here by hand; every other encoding goes through its code
// page (GB18030 is 54936). The result is UTF-16, which the library's one UTF-8 encoder
// turns into UTF-8.
#include "dom/transcode.h"

#include <kestrix/base.h>

#include <cstdint>
#include <cstring>

#include <windows.h>

namespace kestrix::detail {
namespace {

enum class Kind { kCodePage, kAscii, kUtf16LE, kUtf16BE, kUtf32LE, kUtf32BE };

struct Encoding {
    const wchar_t* name;
    Kind kind;
    UINT page;
};

// The names iconv and the IANA registry give the encodings a data file may declare.
// "UTF-16" and "UTF-32" without a byte-order mark are big-endian, as iconv reads them;
// "UCS-2" and "UNICODE" little-endian, as iconv reads them on the machines Windows runs on.
constexpr UINT kGb18030 = 54936;
constexpr UINT kGbk = 936;

constexpr Encoding kEncodings[] = {
    {L"GB18030", Kind::kCodePage, kGb18030},
    {L"US-ASCII", Kind::kAscii, 0}, {L"ASCII", Kind::kAscii, 0}, {L"ANSI_X3.4-1968", Kind::kAscii, 0},
    {L"UTF-16", Kind::kUtf16BE, 0}, {L"UTF-16BE", Kind::kUtf16BE, 0}, {L"UTF-16LE", Kind::kUtf16LE, 0},
    {L"UCS-2", Kind::kUtf16LE, 0}, {L"UNICODE", Kind::kUtf16LE, 0},
    {L"UTF-32", Kind::kUtf32BE, 0}, {L"UTF-32BE", Kind::kUtf32BE, 0}, {L"UTF-32LE", Kind::kUtf32LE, 0},
    {L"LATIN1", Kind::kCodePage, 28591}, {L"L1", Kind::kCodePage, 28591},
    {L"WINDOWS-1250", Kind::kCodePage, 1250}, {L"CP1250", Kind::kCodePage, 1250},
    {L"WINDOWS-1251", Kind::kCodePage, 1251}, {L"CP1251", Kind::kCodePage, 1251},
    {L"WINDOWS-1252", Kind::kCodePage, 1252}, {L"CP1252", Kind::kCodePage, 1252},
    {L"WINDOWS-1253", Kind::kCodePage, 1253}, {L"CP1253", Kind::kCodePage, 1253},
    {L"WINDOWS-1254", Kind::kCodePage, 1254}, {L"CP1254", Kind::kCodePage, 1254},
    {L"WINDOWS-1255", Kind::kCodePage, 1255}, {L"CP1255", Kind::kCodePage, 1255},
    {L"WINDOWS-1256", Kind::kCodePage, 1256}, {L"CP1256", Kind::kCodePage, 1256},
    {L"WINDOWS-1257", Kind::kCodePage, 1257}, {L"CP1257", Kind::kCodePage, 1257},
    {L"WINDOWS-1258", Kind::kCodePage, 1258}, {L"CP1258", Kind::kCodePage, 1258},
    {L"SHIFT_JIS", Kind::kCodePage, 932}, {L"SJIS", Kind::kCodePage, 932}, {L"MS_KANJI", Kind::kCodePage, 932},
    {L"CP932", Kind::kCodePage, 932}, {L"WINDOWS-31J", Kind::kCodePage, 932},
    {L"EUC-KR", Kind::kCodePage, 949}, {L"CP949", Kind::kCodePage, 949}, {L"UHC", Kind::kCodePage, 949},
    {L"KS_C_5601-1987", Kind::kCodePage, 949},
    {L"BIG5", Kind::kCodePage, 950}, {L"BIG-5", Kind::kCodePage, 950}, {L"CP950", Kind::kCodePage, 950},
    {L"KOI8-R", Kind::kCodePage, 20866}, {L"KOI8-U", Kind::kCodePage, 21866},
    {L"IBM437", Kind::kCodePage, 437}, {L"CP437", Kind::kCodePage, 437},
    {L"IBM850", Kind::kCodePage, 850}, {L"CP850", Kind::kCodePage, 850},
    {L"IBM866", Kind::kCodePage, 866}, {L"CP866", Kind::kCodePage, 866},
};

// ISO-8859-n in its three usual spellings; the parts Windows has a code page for.
bool IsoCodePage(std::wstring_view name, UINT& page) {
    for (std::wstring_view prefix : {L"ISO-8859-", L"ISO8859-", L"ISO_8859-"}) {
        if (name.size() <= prefix.size() || !kestrix::EqualsNoCase(name.substr(0, prefix.size()), prefix)) continue;
        std::wstring_view digits = name.substr(prefix.size());
        if (digits.size() > 2 || digits[0] == L'0') return false;
        unsigned n = 0;
        for (wchar_t c : digits) {
            if (c < L'0' || c > L'9') return false;
            n = n * 10 + static_cast<unsigned>(c - L'0');
        }
        if ((n >= 1 && n <= 9) || n == 13 || n == 15) {
            page = 28590 + n;
            return true;
        }
        return false;
    }
    return false;
}

bool Find(const char* from, Encoding& found) {
    // Encoding names are ASCII (the caller checked), so widening byte by byte is exact.
    std::wstring name(from, from + std::strlen(from));
    for (const Encoding& e : kEncodings) {
        if (kestrix::EqualsNoCase(name, e.name)) {
            found = e;
            return true;
        }
    }
    UINT page = 0;
    if (IsoCodePage(name, page)) {
        found = Encoding{L"", Kind::kCodePage, page};
        return true;
    }
    return false;
}

void AppendUnit(std::wstring& out, std::uint32_t c) {
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(c));
    }
}

std::uint32_t Unit(std::string_view b, std::size_t i, int size, bool bigEndian) {
    std::uint32_t v = 0;
    for (int k = 0; k < size; ++k) {
        auto byte = static_cast<unsigned char>(b[i + static_cast<std::size_t>(bigEndian ? k : size - 1 - k)]);
        v = (v << 8) | byte;
    }
    return v;
}

// UTF-16: pairs joined, a lone surrogate or a unit cut short ends the valid part.
bool ReadUtf16(std::string_view b, bool bigEndian, std::wstring& out) {
    std::size_t i = 0;
    for (; i + 2 <= b.size(); i += 2) {
        std::uint32_t u = Unit(b, i, 2, bigEndian);
        if (u >= 0xDC00 && u <= 0xDFFF) return false;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 4 > b.size()) return false;
            std::uint32_t low = Unit(b, i + 2, 2, bigEndian);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            out.push_back(static_cast<wchar_t>(u));
            out.push_back(static_cast<wchar_t>(low));
            i += 2;
            continue;
        }
        out.push_back(static_cast<wchar_t>(u));
    }
    return i == b.size();
}

bool ReadUtf32(std::string_view b, bool bigEndian, std::wstring& out) {
    std::size_t i = 0;
    for (; i + 4 <= b.size(); i += 4) {
        std::uint32_t c = Unit(b, i, 4, bigEndian);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        AppendUnit(out, c);
    }
    return i == b.size();
}

bool ReadAscii(std::string_view b, std::wstring& out) {
    for (char c : b) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        out.push_back(static_cast<wchar_t>(c));
    }
    return true;
}

// Decodes all of b, or nothing: false when any byte is not valid in the code page.
bool Convert(UINT page, std::string_view b, std::wstring* out) {
    if (b.empty()) return true;
    if (b.size() > 0x7FFFFFFF) return false;
    const int n = static_cast<int>(b.size());
    int units = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, b.data(), n, nullptr, 0);
    if (units <= 0) return false;
    if (!out) return true;
    std::size_t at = out->size();
    out->resize(at + static_cast<std::size_t>(units));
    if (::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, b.data(), n, out->data() + at, units) != units) {
        out->resize(at);
        return false;
    }
    return true;
}

// The code page's decoding, and on a fault the longest prefix that decodes. A line feed
// is never part of a multibyte character in these code pages, so the first line that does
// not decode is found line by line, and its fault character by character (at most four
// bytes each, as in GB18030).
bool ReadCodePage(UINT page, std::string_view b, std::wstring& out) {
    if (Convert(page, b, &out)) return true;
    out.clear();
    std::size_t line = 0;
    for (;;) {
        if (line >= b.size()) return false;  // every line alone decodes: no better place to give
        std::size_t feed = b.find('\n', line);
        std::size_t end = feed == std::string_view::npos ? b.size() : feed + 1;
        if (!Convert(page, b.substr(line, end - line), nullptr)) {
            std::size_t p = line;
            for (;;) {
                std::size_t len = 1;
                while (len <= 4 && p + len <= end && !Convert(page, b.substr(p, len), nullptr)) ++len;
                if (len > 4 || p + len > end) break;
                p += len;
            }
            Convert(page, b.substr(0, p), &out);
            return false;
        }
        line = end;
    }
}

// Length of the GB18030 character at b[i]: four bytes when the second is a digit, two after
// any other lead byte, else one.
std::size_t Gb18030Length(std::string_view b, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(b[k]); };
    if (at(i) < 0x81 || at(i) > 0xFE || i + 1 >= b.size()) return 1;
    std::size_t n = at(i + 1) >= 0x30 && at(i + 1) <= 0x39 ? 4 : 2;
    return i + n <= b.size() ? n : b.size() - i;
}

}  // namespace

bool DecodesAllOfGb18030() {
    static const bool has = ::IsValidCodePage(kGb18030) != 0;
    return has;
}

// Code page 936 decides every sequence it defines; the others are read as GB18030 (only
// its GBK part where the system lacks code page 54936). Runs that decode whole go in one
// call; a run that does not is read character by character.
bool TranscodeCp936ToUtf8(std::string_view b, std::string& out) {
    out.clear();
    std::wstring wide;
    const UINT beyond = DecodesAllOfGb18030() ? kGb18030 : kGbk;
    bool ok = true;
    std::size_t i = 0;
    while (ok && i < b.size()) {
        std::size_t end = i;
        while (end < b.size() && Gb18030Length(b, end) != 4) end += Gb18030Length(b, end);
        std::string_view run = b.substr(i, end - i);
        if (!Convert(kGbk, run, &wide)) {
            for (std::size_t k = 0; k < run.size();) {
                std::size_t n = Gb18030Length(run, k);
                std::string_view one = run.substr(k, n);
                if (!Convert(kGbk, one, &wide) && !Convert(beyond, one, &wide)) {
                    ok = false;
                    break;
                }
                k += n;
            }
        }
        i = end;
        if (ok && i < b.size()) {
            ok = Convert(beyond, b.substr(i, 4), &wide);
            i += 4;
        }
    }
    out = kestrix::ToUtf8(wide);
    return ok;
}

bool TranscodeToUtf8(std::string_view b, const char* from, std::string& out, bool& known) {
    out.clear();
    Encoding e{};
    if (!Find(from, e)) {
        known = false;
        return false;
    }
    // GB18030 has no single byte 0x80 (code page 936, which stands in for it where 54936 is
    // missing, reads the euro sign there): the text before such a byte is all that is read.
    std::size_t lone80 = b.size();
    if (e.page == kGb18030) {
        for (std::size_t i = 0; i < b.size(); i += Gb18030Length(b, i))
            if (static_cast<unsigned char>(b[i]) == 0x80) {
                lone80 = i;
                break;
            }
        if (!DecodesAllOfGb18030()) e.page = kGbk;
    }
    known = e.kind != Kind::kCodePage || ::IsValidCodePage(e.page);
    if (!known) return false;
    if (lone80 < b.size()) {
        TranscodeToUtf8(b.substr(0, lone80), from, out, known);
        return false;
    }
    std::wstring wide;
    bool ok = false;
    switch (e.kind) {
        case Kind::kCodePage: ok = ReadCodePage(e.page, b, wide); break;
        case Kind::kAscii: ok = ReadAscii(b, wide); break;
        case Kind::kUtf16LE: ok = ReadUtf16(b, false, wide); break;
        case Kind::kUtf16BE: ok = ReadUtf16(b, true, wide); break;
        case Kind::kUtf32LE: ok = ReadUtf32(b, false, wide); break;
        case Kind::kUtf32BE: ok = ReadUtf32(b, true, wide); break;
    }
    // What was read is valid UTF-16 by construction.
    out = kestrix::ToUtf8(wide);
    return ok;
}

}  // namespace kestrix::detail
