/*
 * Tests names and text against the XML character ranges and turns them into UTF-8.
 * ForEachCodePoint decodes the wide string and hands each code point to a predicate, for names and
 * text alike. CheckedName and CheckedText raise kInvalidArgument before converting, so a string
 * they return has passed its test.
 */
#include "xml/names.h"

#include "xml/errors.h"

#include <kestrix/base.h>

namespace kestrix::detail {

// The colon, which XML itself admits in names, is left out of these ranges, so a prefixed name
// such as a:b fails.
bool IsNameStartChar(std::uint32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(std::uint32_t c) {
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

namespace {

// Walks the code points of a wide string; false when it is not valid Unicode.
template <class F>
bool ForEachCodePoint(std::wstring_view s, F&& f) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        std::uint32_t c = static_cast<std::uint32_t>(s[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            c &= 0xFFFF;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size()) {
                std::uint32_t d = static_cast<std::uint32_t>(s[i + 1]) & 0xFFFF;
                if (d >= 0xDC00 && d <= 0xDFFF) {
                    // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + (0x3D
                    // << 10) + 0x200 = 0x1F600.
                    c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
                    ++i;
                }
            }
        }
        // A surrogate that found no partner above is still in D800 to DFFF here and ends the walk.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return false;
        // f can end the walk too, so a false result does not tell bad Unicode from a refused
        // character.
        if (!f(c)) return false;
    }
    return true;
}

}  // namespace

bool IsXmlName(std::wstring_view name) {
    if (name.empty() || name == L"xmlns") return false;
    bool first = true;
    return ForEachCodePoint(name, [&](std::uint32_t c) {
        bool ok = first ? IsNameStartChar(c) : IsNameChar(c);
        first = false;
        return ok;
    });
}

std::string CheckedName(std::wstring_view name, const char* what) {
    if (!IsXmlName(name))
        RaiseXmlError(BcStXmlError::kInvalidArgument,
                      std::string(what) + " is not an XML name without a colon: \"" +
                          (IsValidUnicode(name) ? ToUtf8(name) : std::string("(invalid Unicode)")) + "\"");
    return ToUtf8(name);
}

std::string CheckedText(std::wstring_view text, const char* what) {
    // Empty text passes, as the walk meets no character.
    bool ok = ForEachCodePoint(text, [](std::uint32_t c) { return IsXmlChar(c); });
    if (!ok)
        RaiseXmlError(BcStXmlError::kInvalidArgument,
                      std::string(what) + " holds a character that XML cannot carry");
    return ToUtf8(text);
}

}  // namespace kestrix::detail
