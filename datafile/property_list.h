// The property lists the records share: "properties" with one "property" (key, value) each.
#pragma once

#include "dom/element.h"

#include <kestrix/base.h>

namespace kestrix::detail {

// Appends "properties" with one "property" (key, value) per entry under parent. 0, writing
// nothing, when parent is nothing or the arrays are empty or of unequal length.
int WritePropertyList(Element parent, const BcStStringArray& keys, const BcStStringArray& values);

// Reads parent's first "properties" into keys and values (both emptied first). 0 when parent
// is nothing or has no "properties"; 1 otherwise, also when it is empty.
int ReadPropertyList(BcStStringArray& keys, BcStStringArray& values, Element parent);

}  // namespace kestrix::detail
