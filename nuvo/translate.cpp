// Column-name translation: column names as a host shows them <-> attribute names in a file.
//
// The built-in translation keeps every name that already is a usable attribute name and
// escapes the rest, reversibly, as _xHHHH_: HHHH is one UTF-16 code unit in upper-case hex,
// so a character beyond U+FFFF that must be escaped takes two escapes (its surrogate pair)
// and a name gives the same attribute name whether wchar_t holds UTF-16 or code points.
// Escaped are: a character that the older (fourth edition) or the newer (fifth edition) name
// rules of XML do not allow in a name, as parsers of either kind read the file ("（" ->
// "_xFF08_"), the colon, a first character that may not start a name ("1a" -> "_x0031_a"),
// and the "_" of a literal "_x" + four upper-case hex digits naming a unit that would be
// escaped there (or "_"), so that reading never mistakes plain text for an escape. The names
// "xmlns", "itm_guid" and "pbs_guid" (the last two ignoring case, as the row reader does)
// get their first character escaped: the parser refuses the first as an attribute name,
// and the other two are the row identifiers that share the row element with the columns.
// Reading decodes only what writing makes: _xHHHH_ in upper-case hex of a unit that writing
// escapes where it stands. Any other text that looks like an escape ("A_x0041_", "_x002f_")
// is plain text, so that a name another program stored reads and writes back as it is.
// Reading is the exact inverse of writing for every name that is valid Unicode.
#include <bcnuvo/bcnuvo.h>

#include "unicode.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace {

const std::wstring kWriteKey = L"VORLA_NAMETRANS_WRITE";
const std::wstring kReadKey = L"VORLA_NAMETRANS_READ";

using kestrix::detail::IsPortableNameChar;
using kestrix::detail::IsPortableNameStartChar;

// Writing makes upper-case hex only.
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// The unit of "_x" + four hex digits at s[i], or -1 when no such run starts there.
long RunAt(const std::wstring& s, std::size_t i) {
    if (i + 6 > s.size() || s[i] != L'_' || s[i + 1] != L'x') return -1;
    long v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        int h = HexValue(s[k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

// Whether writing escapes the unit u where it stands (first: at the start of the name), as
// the escape of a character that may not stand there, or as the "_" of a run. Units that take
// part in a surrogate pair are escaped wherever they are.
bool Escaped(long u, bool first) {
    if (u == L'_') return true;
    if (u >= 0xD800 && u <= 0xDFFF) return true;
    const auto c = static_cast<std::uint32_t>(u);
    return first ? !IsPortableNameStartChar(c) : !IsPortableNameChar(c);
}

// The code unit of the escape _xHHHH_ at s[i] that writing would have made there (first: at
// the start of the name), or -1.
long EscapeAt(const std::wstring& s, std::size_t i, bool first) {
    const long v = RunAt(s, i);
    if (v < 0 || i + 7 > s.size() || s[i + 6] != L'_' || !Escaped(v, first)) return -1;
    return v;
}

// True when s[i] starts "_x" + four hex digits that reading would take for an escape, were
// a "_" to follow (an escape that comes next begins with one): its "_" is escaped.
bool IsReservedName(const std::wstring& name);

bool StartsEscapeLikeRun(const std::wstring& s, std::size_t i) {
    const long v = RunAt(s, i);
    if (v < 0) return false;
    if (Escaped(v, i == 0)) return true;
    // At the start, a run that reads as the escaped first character of a reserved name (the
    // rest as it is written: a reserved name has nothing to escape after its first character
    // but U+017F, which is escaped either way).
    if (i != 0 || s.size() < 7 || s[6] != L'_') return false;
    std::wstring candidate = static_cast<wchar_t>(v) + s.substr(7);
    return IsReservedName(candidate);
}

void AppendEscape(std::wstring& out, std::uint32_t unit) {
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    out += L"_x";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
    out += L'_';
}

// Escapes code point c as one or two UTF-16 code units.
void AppendEscapedCodePoint(std::wstring& out, std::uint32_t c) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
        c -= 0x10000;
        AppendEscape(out, 0xD800 + (c >> 10));
        AppendEscape(out, 0xDC00 + (c & 0x3FF));
    } else {
        AppendEscape(out, c);
    }
}

// Equal to an all-lower-case ASCII word ignoring case; U+017F folds to "s" as it does in
// the row reader's case-insensitive match.
bool EqualsAsciiWordNoCase(const std::wstring& s, const wchar_t* word) {
    std::size_t i = 0;
    for (; word[i] != 0; ++i) {
        if (i >= s.size()) return false;
        wchar_t c = s[i];
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c == 0x17F) c = L's';
        if (c != word[i]) return false;
    }
    return i == s.size();
}

bool IsReservedName(const std::wstring& name) {
    return name == L"xmlns" || EqualsAsciiWordNoCase(name, L"itm_guid") || EqualsAsciiWordNoCase(name, L"pbs_guid");
}

std::wstring EncodeName(const std::wstring& name) {
    std::wstring out;
    out.reserve(name.size());
    const bool reserved = IsReservedName(name);
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::size_t next = i;
        std::uint32_t c = kestrix::detail::NextCodePoint(name, next);
        // A lone surrogate is escaped as the unit it is, so that it too reads back.
        if (c == kestrix::detail::kNoCodePoint) c = kestrix::detail::UnitAt(name, i);
        const std::size_t units = next - i;
        if (c > 0x10FFFF) {
            // Not a character at all: kept as it is, so that the writer refuses the name
            // instead of this translation changing it silently.
            out += name[i];
            continue;
        }
        const bool first = i == 0;
        const bool plain = first ? IsPortableNameStartChar(c) && !reserved : IsPortableNameChar(c);
        if (!plain || StartsEscapeLikeRun(name, i))
            AppendEscapedCodePoint(out, c);
        else
            out.append(name, i, units);
        i += units - 1;
    }
    return out;
}

// Decodes name[from...] into out; from 0 is the start of the name.
void DecodeInto(const std::wstring& name, std::size_t from, std::wstring& out) {
    std::size_t i = from;
    while (i < name.size()) {
        long unit = EscapeAt(name, i, i == 0);
        if (unit < 0) {
            out += name[i++];
            continue;
        }
        i += 7;
        if constexpr (sizeof(wchar_t) == 4) {
            // A surrogate pair of escapes stands for one code point.
            long low = unit >= 0xD800 && unit <= 0xDBFF ? EscapeAt(name, i, false) : -1;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                out += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 7;
                continue;
            }
        }
        out += static_cast<wchar_t>(unit);
    }
}

std::wstring DecodeName(const std::wstring& name) {
    std::wstring out;
    out.reserve(name.size());
    // A reserved name is written with its first character escaped although it may start a name.
    if (const long u = RunAt(name, 0); u >= 0 && name.size() >= 7 && name[6] == L'_' && !Escaped(u, true)) {
        out += static_cast<wchar_t>(u);
        DecodeInto(name, 7, out);
        if (IsReservedName(out)) return out;
        out.clear();
    }
    DecodeInto(name, 0, out);
    return out;
}

// Held through a shared pointer so that a translation that installs another one while it
// runs does not destroy itself in the middle of the call.
std::shared_ptr<const BcNuvoTranslation>& Installed() {
    static std::shared_ptr<const BcNuvoTranslation> fn;
    return fn;
}

}  // namespace

std::wstring BcNuvoC4::DefaultTranslation(const std::wstring& key, const std::wstring& name) {
    if (key == kWriteKey) return EncodeName(name);
    if (key == kReadKey) return DecodeName(name);
    return name;
}

std::wstring BcNuvoC4::DRK(std::wstring a, std::wstring b, std::wstring c, std::wstring d) {
    std::shared_ptr<const BcNuvoTranslation> fn = Installed();
    if (fn) return (*fn)(a, b, c, d);
    return DefaultTranslation(a, b);
}

BcNuvoTranslation BcNuvoC4::SetTranslation(BcNuvoTranslation fn) {
    std::shared_ptr<const BcNuvoTranslation> next;
    if (fn) next = std::make_shared<const BcNuvoTranslation>(std::move(fn));
    std::shared_ptr<const BcNuvoTranslation> previous = std::exchange(Installed(), std::move(next));
    return previous ? *previous : BcNuvoTranslation();
}

bool BcNuvoC4::HasTranslation() { return static_cast<bool>(Installed()); }
