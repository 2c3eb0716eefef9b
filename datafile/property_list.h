// The property lists the records share: "properties" with one "property" (key, value) each.
#pragma once

#include "base/text.h"
#include "dom/element.h"

#include <kestrix/base.h>

#include <cstddef>
#include <initializer_list>

namespace kestrix::detail {

// Appends "properties" with one "property" (key, value) per entry under parent. 0, writing
// nothing, when parent is nothing or the arrays are empty or of unequal length.
int WritePropertyList(Element parent, const BcStStringArray& keys, const BcStStringArray& values);

// Brings parent's first "properties" (appended when there is none) in line with keys and
// values, in place: the property of a key (ignoring case) takes the key's value; of a key
// stored twice, the last (the one a read takes), unless keys names it twice too (each then
// takes its own, in order), so that the others keep theirs. A key the list lacks is appended
// as a new property, unless unstored[i] is given and equals its value (what a read gives for
// a key that is not there: an unchanged write adds nothing). A property whose key is in drop
// goes, and every other property, comment or element stays where it is. 0, changing nothing,
// when parent is nothing or the arrays are of unequal length.
int UpdatePropertyList(Element parent, const BcStStringArray& keys, const BcStStringArray& values,
                       std::initializer_list<const wchar_t*> drop = {}, const BcStStringArray* unstored = nullptr);

// f(key, value) for each "property" of parent's first "properties", in order, both as the
// document holds them (UTF-8, valid while it is): for a reader that keeps only some of them,
// so that no other one becomes a wide string. 0 when parent is nothing or has no
// "properties"; 1 otherwise, also when it is empty.
template <class F>
int ForEachProperty(Element parent, F&& f) {
    Element properties = parent.Child("properties");
    if (!properties) return 0;
    properties.ForEachChild("property", [&](Element property) { f(property.Value("key"), property.Value("value")); });
    return 1;
}

// Reads parent's first "properties" into keys and values (both emptied first), as
// ForEachProperty gives them.
int ReadPropertyList(BcStStringArray& keys, BcStStringArray& values, Element parent);

// Which of a record's count keys (keyAt(i), wide) a stored property's key is, ignoring case;
// count for another's. The search starts at next and goes round, and next moves past the key
// found: a record's properties are stored in the order it writes its keys, so each is found
// at the first look. A record's keys differ from each other ignoring case, so where the
// search starts does not change which key it finds.
template <class KeyAt>
std::size_t FindStoredKey(const char* key, std::size_t count, KeyAt&& keyAt, std::size_t& next) {
    const StoredName stored(key);
    for (std::size_t k = 0, i = next < count ? next : 0; k < count; ++k, i = i + 1 < count ? i + 1 : 0) {
        if (!stored.Is(keyAt(i))) continue;
        next = i + 1 < count ? i + 1 : 0;
        return i;
    }
    return count;
}

}  // namespace kestrix::detail
