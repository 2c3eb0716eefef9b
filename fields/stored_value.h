// What a record's read makes of a stored value, by its field's row: the one place where texts
// from the file become field values. For the library's records (the tool reads through them).
#pragma once

#include "base/text.h"
#include "fields/field_table.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kestrix::fields {

// Sets code to the code whose text is text (ignoring case); leaves it when none is.
inline bool LookUpCode(const Codes& codes, const std::wstring& text, int& code) {
    for (int i = 0; i < codes.count(); ++i) {
        if (EqualsNoCase(text, codes.texts[static_cast<std::size_t>(i)])) {
            code = i;
            return true;
        }
    }
    return false;
}

// The stored keys of R's fields, in field order, in UTF-8 as the element layer takes them.
template <class R>
const std::vector<std::string>& StoredNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const Field<R>& f : FieldsOf<R>()) v.push_back(ToUtf8(f.key));
        return v;
    }();
    return names;
}

// The stored keys of fs, in their order, for a property list's write.
template <class R>
BcStStringArray StoredKeys(std::span<const Field<R>> fs) {
    BcStStringArray keys;
    keys.SetSize(static_cast<int>(fs.size()));
    for (std::size_t i = 0; i < fs.size(); ++i) keys[static_cast<int>(i)] = fs[i].key;
    return keys;
}

// The texts a write stores for the fields fs of r, in their order.
template <class R>
BcStStringArray StoredTexts(std::span<const Field<R>> fs, const R& r) {
    BcStStringArray values;
    values.SetSize(static_cast<int>(fs.size()));
    for (std::size_t i = 0; i < fs.size(); ++i) values[static_cast<int>(i)] = StoredText(fs[i], r);
    return values;
}

// Reads value, as the file stores it, into the field f of r.
template <class R>
void ReadStored(const Field<R>& f, R& r, std::wstring value) {
    switch (f.kind) {
    case Kind::kText: *f.text(r) = std::move(value); break;
    case Kind::kInteger: *f.integer(r) = detail::ClampToInt(ParseLong(value)); break;
    case Kind::kReal: *f.real(r) = ParseDouble(value); break;
    case Kind::kCode:
        if (!LookUpCode(f.codes, value, *f.integer(r)) && f.onUnknown == OnUnknown::kCodeZero) *f.integer(r) = 0;
        break;
    }
}

}  // namespace kestrix::fields
