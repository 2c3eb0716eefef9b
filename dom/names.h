// What XML can carry: the one name check and the one character check that every
// setter of the wrappers (and the loader) uses.
#pragma once

#include "unicode.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrix::detail {

// A character XML 1.0 allows in a document.
constexpr bool IsXmlChar(std::uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// A non-empty XML name without a colon, other than "xmlns".
bool IsXmlName(std::wstring_view name);

// UTF-8 form of name; raises 0x80070057 when it is not such a name. what says whose name it is.
std::string CheckedName(std::wstring_view name, const char* what);
// UTF-8 form of text; raises 0x80070057 when it is not valid Unicode or holds a character
// XML cannot carry.
std::string CheckedText(std::wstring_view text, const char* what);
// The same into out, for callers that reuse one buffer.
void CheckedNameInto(std::wstring_view name, const char* what, std::string& out);
void CheckedTextInto(std::wstring_view text, const char* what, std::string& out);

}  // namespace kestrix::detail
