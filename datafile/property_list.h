// The property lists the records share: "properties" with one "property" (key, value) each.
#pragma once

#include "dom/element.h"

#include <kestrix/base.h>

#include <initializer_list>

namespace kestrix::detail {

// Appends "properties" with one "property" (key, value) per entry under parent. 0, writing
// nothing, when parent is nothing or the arrays are empty or of unequal length.
int WritePropertyList(Element parent, const BcStStringArray& keys, const BcStStringArray& values);

// Brings parent's first "properties" (appended when there is none) in line with keys and
// values, in place: every property of a key (ignoring case) takes the key's value, a key the
// list lacks is appended as a new property, a property whose key is in drop goes, and every
// other property, comment or element stays where it is. 0, changing nothing, when parent is
// nothing or the arrays are of unequal length.
int UpdatePropertyList(Element parent, const BcStStringArray& keys, const BcStStringArray& values,
                       std::initializer_list<const wchar_t*> drop = {});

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

}  // namespace kestrix::detail
