#include "lists/helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kestrix::test {

BcStStringArray Strings(std::initializer_list<const wchar_t*> items) {
    BcStStringArray a;
    for (const wchar_t* s : items) a.Add(s);
    return a;
}

std::vector<std::wstring> ToVector(const BcStStringArray& a) { return {a.begin(), a.end()}; }

Attrs AttrsOf(const BcStDomXmlNode& node) {
    Attrs out;
    for (int i = 0; i < node.GetAttributeCount(); ++i) out.emplace_back(node.GetAttributeName(i), node.GetAttributeValue(i));
    return out;
}

std::vector<BcStDomXmlNode> Children(const BcStDomXmlNode& node, const std::wstring& path) {
    std::vector<BcStDomXmlNode> out;
    BcStDomNodeList list = node.SelectNodes(path);
    // The null test comes before length() and is what makes a null selection end as an empty
    // vector.
    for (int i = 0; !list.IsNull() && i < list.length(); ++i) out.emplace_back(list.item(i), 1);
    return out;
}

std::wstring CopyListFixture(const TempDir& dir, const std::string& fixture, const std::string& name) {
    WriteFile(dir.path(name), ReadFile(DataPath("lists/" + fixture)));
    return dir.wpath(name);
}

MemoryDoc::MemoryDoc(const std::wstring& rootName) {
    root.Attach(doc.AppendChild(doc.CreateElement(rootName)));
    // Throws because a constructor cannot use the fatal ASSERT macros, which need a function
    // returning void.
    if (!root.IsValid()) throw std::runtime_error("cannot make the root element");
}

}  // namespace kestrix::test
