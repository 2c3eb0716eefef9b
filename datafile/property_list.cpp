#include "datafile/property_list.h"

#include "base/text.h"

#include <cstring>
#include <string>
#include <vector>

namespace kestrix::detail {

int WritePropertyList(Element parent, const BcStStringArray& keys, const BcStStringArray& values) {
    if (!parent || keys.GetSize() != values.GetSize() || keys.IsEmpty()) return 0;
    Element properties = parent.Append("properties");
    for (int i = 0; i < keys.GetSize(); ++i) properties.Append("property").Add("key", keys[i]).Add("value", values[i]);
    return 1;
}

namespace {

// Which of keys a stored key is (ignoring case), -1 for none. Stored keys are mostly the
// record's own, spelled as written here and in the same order, so the next one is tried first.
int KeyIndex(const char* stored, const std::vector<std::string>& utf8Keys, const BcStStringArray& keys, int hint) {
    const int n = static_cast<int>(utf8Keys.size());
    if (hint < n && SameZeroEnded(stored, utf8Keys[static_cast<std::size_t>(hint)].c_str())) return hint;
    for (int i = 0; i < n; ++i)
        if (SameZeroEnded(stored, utf8Keys[static_cast<std::size_t>(i)].c_str())) return i;
    const StoredName name(stored);
    for (int i = 0; i < n; ++i)
        if (name.Is(keys[i])) return i;
    return -1;
}

}  // namespace

int UpdatePropertyList(Element parent, const BcStStringArray& keys, const BcStStringArray& values,
                       std::initializer_list<const wchar_t*> drop, const BcStStringArray* unstored) {
    if (!parent || keys.GetSize() != values.GetSize()) return 0;
    Element properties = parent.Child("properties");
    if (!properties) {
        if (keys.IsEmpty()) return 1;
        return WritePropertyList(parent, keys, values);
    }
    // Reused from call to call: a folio write updates a list for every drawing.
    thread_local std::vector<std::string> utf8Keys;
    utf8Keys.resize(static_cast<std::size_t>(keys.GetSize()));
    for (int i = 0; i < keys.GetSize(); ++i) ToUtf8Into(keys[i], utf8Keys[static_cast<std::size_t>(i)]);
    // The stored property each key writes into.
    std::vector<Element> into(utf8Keys.size());
    std::vector<Element> gone;
    int hint = 0;
    properties.ForEachChild("property", [&](Element property) {
        const char* stored = property.Value("key");
        int k = KeyIndex(stored, utf8Keys, keys, hint);
        if (k >= 0) {
            // A key stored twice (a program that appends instead of updating): a later key of
            // the same name takes it, as the read gave each of them; else the key moves on to
            // this one, which the read took, and the earlier one keeps its value.
            if (into[static_cast<std::size_t>(k)]) {
                const StoredName name(stored);
                for (int j = 0; j < keys.GetSize(); ++j)
                    if (!into[static_cast<std::size_t>(j)] && name.Is(keys[j])) {
                        k = j;
                        break;
                    }
            }
            into[static_cast<std::size_t>(k)] = property;
            hint = k + 1;
            return;
        }
        if (drop.size() == 0) return;
        const StoredName name(stored);
        for (const wchar_t* d : drop)
            if (name.Is(d)) gone.push_back(property);
    });
    for (int i = 0; i < keys.GetSize(); ++i) {
        if (Element property = into[static_cast<std::size_t>(i)]) {
            property.Set("value", values[i]);
            continue;
        }
        // Left out by the file's writer and still what the read of its absence gives: stays out.
        if (unstored && i < unstored->GetSize() && values[i] == (*unstored)[i]) continue;
        properties.Append("property").Add("key", keys[i]).Add("value", values[i]);
    }
    for (Element property : gone) properties.Remove(property);
    return 1;
}

int ReadPropertyList(BcStStringArray& keys, BcStStringArray& values, Element parent) {
    keys.RemoveAll();
    values.RemoveAll();
    return ForEachProperty(parent, [&](const char* key, const char* value) {
        keys.Add(FromUtf8(key));
        values.Add(FromUtf8(value));
    });
}

}  // namespace kestrix::detail
