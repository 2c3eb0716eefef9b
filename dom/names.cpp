// The one name check and the one character check of what XML can carry.
#include "dom/names.h"

#include "base/errors.h"
#include "base/text.h"

#include <kestrix/base.h>

namespace kestrix::detail {

namespace {

// Walks the code points of a wide string; false when it is not valid Unicode.
template <class F>
bool ForEachCodePoint(std::wstring_view s, F&& f) {
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t c = NextCodePoint(s, i);
        if (c == kNoCodePoint || !f(c)) return false;
    }
    return true;
}

}  // namespace

bool IsXmlName(std::wstring_view name) {
    if (name.empty() || name == L"xmlns") return false;
    // Most names are ASCII: letters, digits, "_", "-" and "." after the first.
    std::size_t i = 0;
    for (; i < name.size(); ++i) {
        std::uint32_t c = UnitAt(name, i);
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '-' || c == '.')))) break;
    }
    if (i == name.size()) return true;
    bool first = i == 0;
    return ForEachCodePoint(name.substr(i), [&](std::uint32_t c) {
        bool ok = first ? IsNameStartChar(c) : IsNameChar(c);
        first = false;
        return ok;
    });
}

void CheckedNameInto(std::wstring_view name, const char* what, std::string& out) {
    if (!IsXmlName(name))
        RaiseXmlError(BcStXmlError::kInvalidArgument,
                      std::string(what) + " is not an XML name without a colon: \"" +
                          (IsValidUnicode(name) ? ToUtf8(name) : std::string("(invalid Unicode)")) + "\"");
    ToUtf8Into(name, out);
}

void CheckedTextInto(std::wstring_view text, const char* what, std::string& out) {
    if (EncodeUtf8(text, out, [](std::uint32_t c) { return IsXmlChar(c); }) != EncodeFault::kNone)
        RaiseXmlError(BcStXmlError::kInvalidArgument,
                      std::string(what) + " holds a character that XML cannot carry");
}

std::string CheckedName(std::wstring_view name, const char* what) {
    std::string out;
    CheckedNameInto(name, what, out);
    return out;
}

std::string CheckedText(std::wstring_view text, const char* what) {
    std::string out;
    CheckedTextInto(text, what, out);
    return out;
}

}  // namespace kestrix::detail
