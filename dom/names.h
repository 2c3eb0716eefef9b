// What XML can carry: the one name check and the one character check that every
// setter of the wrappers (and the loader) uses.
#pragma once

#include "unicode.h"

#include <kestrix/base.h>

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

// CheckedTextInto for the value of the attribute name, which a refusal names.
void CheckedAttributeValueInto(const char* name, std::wstring_view value, std::string& out);
// Whether XML can carry text (valid Unicode, every character one XML allows).
bool CarriesXmlText(std::wstring_view text);
// Raises the text fault of a property list's write again, naming the key of the first value
// (or the first key) XML cannot carry; returns when every key and value can be carried.
void RaiseNamedPropertyFault(const BcStStringArray& keys, const BcStStringArray& values);
// Runs write, a property list's write of keys and values; a text it refuses is refused
// again naming the property.
template <class Write>
auto NamingPropertyFaults(const BcStStringArray& keys, const BcStStringArray& values, Write&& write) {
    try {
        return write();
    } catch (const BcStXmlError& e) {
        if (e.code() == BcStXmlError::kInvalidArgument) RaiseNamedPropertyFault(keys, values);
        throw;
    }
}

}  // namespace kestrix::detail
