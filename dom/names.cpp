// The one name check and the one character check of what XML can carry.
#include "dom/names.h"

#include "base/errors.h"
#include "base/text.h"

#include <kestrix/base.h>

#include <cstdio>

namespace kestrix::detail {

namespace {

// Walks the code points of a wide string; false when it is not valid Unicode.
template <class F>
bool ForEachCodePoint(std::wstring_view s, F&& f) {
    // No step in the loop header: NextCodePoint moves i itself, by one unit or by a whole
    // surrogate pair. An empty string passes without a call to f.
    for (std::size_t i = 0; i < s.size();) {
        std::uint32_t c = NextCodePoint(s, i);
        if (c == kNoCodePoint || !f(c)) return false;
    }
    return true;
}

}  // namespace

// ASCII names are settled by the first loop alone; from the first character that loop does not
// accept, the rest goes through the full character tables.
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
    // A stop at 0 leaves the start character still to be judged: "1a" has its "1" tested as a name
    // start, while "a1é" stops at 2 and "é" need only be a name character.
    bool first = i == 0;
    return ForEachCodePoint(name.substr(i), [&](std::uint32_t c) {
        bool ok = first ? IsNameStartChar(c) : IsNameChar(c);
        first = false;
        return ok;
    });
}

void CheckedNameInto(std::wstring_view name, const char* what, std::string& out) {
    // The name is quoted in the message only when it converts to UTF-8, hence the second test.
    if (!IsXmlName(name))
        RaiseXmlError(BcStXmlError::kInvalidArgument,
                      std::string(what) + " is not an XML name without a colon: \"" +
                          (IsValidUnicode(name) ? ToUtf8(name) : std::string("(invalid Unicode)")) + "\"");
    ToUtf8Into(name, out);
}

namespace {

// Where the first character XML cannot carry stands in text: "U+0007 at character 4", the
// characters counted from 1. Found only once a text was refused.
std::string FirstFault(std::wstring_view text) {
    // Counts code points, not units, so a surrogate pair before the fault adds one: "ab" followed
    // by U+0007 gives character 3.
    std::size_t at = 0, i = 0;
    while (i < text.size()) {
        // Kept because decoding moves i on, and a unit that decodes to nothing, such as a lone
        // surrogate, is reported by its raw value.
        const std::size_t start = i;
        const std::uint32_t c = NextCodePoint(text, i);
        ++at;
        if (c != kNoCodePoint && IsXmlChar(c)) continue;
        char buf[96];
        const auto unit = static_cast<unsigned>(UnitAt(text, start));
        if (c == kNoCodePoint)
            std::snprintf(buf, sizeof buf, "0x%04X (no Unicode character) at character %zu", unit, at);
        else
            std::snprintf(buf, sizeof buf, "U+%04X at character %zu", static_cast<unsigned>(c), at);
        return buf;
    }
    return "a character";
}

}  // namespace

void CheckedTextInto(std::wstring_view text, const char* what, std::string& out) {
    // Checks and encodes in one pass; the text is walked again by FirstFault only to word the
    // error.
    if (EncodeUtf8(text, out, [](std::uint32_t c) { return IsXmlChar(c); }) != EncodeFault::kNone)
        RaiseXmlError(BcStXmlError::kInvalidArgument,
                      std::string(what) + " holds " + FirstFault(text) + ", a character that XML cannot carry");
}

// The label is built only after a refusal, so a good value costs no extra string; the second call
// then meets the same fault and raises it with that label.
void CheckedAttributeValueInto(const char* name, std::wstring_view value, std::string& out) {
    if (EncodeUtf8(value, out, [](std::uint32_t c) { return IsXmlChar(c); }) == EncodeFault::kNone) return;
    const std::string what = std::string("the value of attribute \"") + name + "\"";
    CheckedTextInto(value, what.c_str(), out);
}

bool CarriesXmlText(std::wstring_view text) {
    return ForEachCodePoint(text, [](std::uint32_t c) { return IsXmlChar(c); });
}

// Goes through the pairs in order, key before value, and returns normally when none is at fault.
// CheckedText is called for its error alone.
void RaiseNamedPropertyFault(const BcStStringArray& keys, const BcStStringArray& values) {
    for (int i = 0; i < keys.GetSize() && i < values.GetSize(); ++i) {
        if (!CarriesXmlText(keys[i])) CheckedText(keys[i], "a property key");
        if (!CarriesXmlText(values[i])) {
            // The key has passed its own check by now, so it can be quoted in the label.
            const std::string what = "property \"" + ToUtf8(keys[i]) + "\"";
            CheckedText(values[i], what.c_str());
        }
    }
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
