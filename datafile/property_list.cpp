/*
 * Stores two parallel string arrays as one element with a child per pair, and reads them back; the
 * order of the children is the array index.
 */
#include "datafile/property_list.h"

namespace kestrix::detail {

int WritePropertyList(Element parent, const BcStStringArray& keys, const BcStStringArray& values) {
    if (!parent || keys.GetSize() != values.GetSize() || keys.IsEmpty()) return 0;
    Element properties = parent.Append("properties");
    for (int i = 0; i < keys.GetSize(); ++i) properties.Append("property").Add("key", keys[i]).Add("value", values[i]);
    return 1;
}

int ReadPropertyList(BcStStringArray& keys, BcStStringArray& values, Element parent) {
    keys.RemoveAll();
    values.RemoveAll();
    Element properties = parent.Child("properties");
    if (!properties) return 0;
    // Counting first sizes both arrays once; the walk below filters by the same name, so i stays
    // under n.
    const int n = static_cast<int>(properties.CountChildren("property"));
    keys.SetSize(n);
    values.SetSize(n);
    int i = 0;
    properties.ForEachChild("property", [&](Element property) {
        keys[i] = property.Get("key");
        values[i] = property.Get("value");
        ++i;
    });
    return 1;
}

}  // namespace kestrix::detail
