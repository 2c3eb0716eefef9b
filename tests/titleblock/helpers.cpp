/*
 * Makes small data files in a scratch folder and looks at what a write left in them. Loaded and
 * the node helpers go through the XML wrappers, while Pos and TktcText search the raw bytes, which
 * shows the order of elements and whether one stayed the same to the byte. A setup step that fails
 * throws, so no test goes on without its file.
 */
#include "titleblock/helpers.h"

#include <stdexcept>

namespace kestrix::test {

std::wstring MakeDataFile(const TempDir& dir, const std::string& sgtInner, const std::string& name) {
    WriteFile(dir.path(name),
              "<?xml version=\"1.0\"?>\n<VORLA con_str=\"\"><SGTS><SGT>" + sgtInner + "</SGT></SGTS></VORLA>\n");
    return dir.wpath(name);
}

std::wstring CopyFixture(const TempDir& dir, const std::string& fixture, const std::string& name) {
    BcStDomXmlDocument doc;
    std::wstring path = dir.wpath(name);
    if (!doc.Load(WDataPath("titleblock/" + fixture)) || !doc.Save(path))
        throw std::runtime_error("cannot copy the fixture " + fixture);
    return path;
}

Loaded::Loaded(const std::wstring& path) {
    if (doc.Load(path)) sgt.Attach(doc.SelectSingleNode(L"VORLA/SGTS/SGT"));
    // One check covers both a file that did not load and one without an SGT, as sgt is empty
    // either way.
    if (!sgt.IsValid()) throw std::runtime_error("cannot open the data file");
}

BcStDomXmlNode Loaded::Tktc(const std::wstring& guid) {
    BcStDomNodeList list = sgt.SelectNodes(L"TKTCS/TKTC");
    for (int i = 0; i < list.length(); ++i) {
        BcStDomXmlNode n(list.item(i), 1);
        if (n.GetAttribute(L"fil_guid") == guid) return n;
    }
    return {};
}

int Count(const BcStDomXmlNode& node, const std::wstring& path) {
    BcStDomNodeList list = node.SelectNodes(path);
    // -1 tells a null list from a path that matched nothing, which gives 0.
    return list.IsNull() ? -1 : list.length();
}

Attrs AttrsOf(const BcStDomXmlNode& node) {
    Attrs out;
    for (int i = 0; i < node.GetAttributeCount(); ++i)
        out.emplace_back(node.GetAttributeName(i), node.GetAttributeValue(i));
    return out;
}

std::vector<Attrs> AttrsOfAll(const BcStDomXmlNode& node, const std::wstring& path) {
    std::vector<Attrs> out;
    BcStDomNodeList list = node.SelectNodes(path);
    for (int i = 0; !list.IsNull() && i < list.length(); ++i) out.push_back(AttrsOf(BcStDomXmlNode(list.item(i), 1)));
    return out;
}

Attrs TkProperties(const BcStDomXmlNode& tktc) {
    BcStDomXmlNode properties(tktc.SelectSingleNode(L"TKInfo/properties"), 1);
    Attrs out;
    for (const Attrs& a : AttrsOfAll(properties, L"property")) {
        EXPECT_EQ(a.size(), 2u);
        // A property with other attributes, or with value before key, is left out, which shifts
        // the positions callers index by.
        if (a.size() == 2 && a[0].first == L"key" && a[1].first == L"value") out.emplace_back(a[0].second, a[1].second);
    }
    return out;
}

std::size_t Pos(const std::string& bytes, const std::string& text) { return bytes.find(text); }

std::string TktcText(const std::string& bytes, const std::string& attrText) {
    std::size_t at = bytes.find(attrText);
    if (at == std::string::npos) return {};
    std::size_t begin = bytes.rfind("<TKTC", at);
    std::size_t selfClosed = bytes.find("/>", at);
    std::size_t open = bytes.find('>', at);
    if (begin == std::string::npos || open == std::string::npos) return {};
    // The "/>" belongs to this start tag only if its ">" is the first after attrText; otherwise it
    // closes a child.
    if (selfClosed != std::string::npos && selfClosed + 1 == open) return bytes.substr(begin, open + 1 - begin);
    std::size_t end = bytes.find("</TKTC>", at);
    // 7 is the length of "</TKTC>".
    return end == std::string::npos ? std::string() : bytes.substr(begin, end + 7 - begin);
}

}  // namespace kestrix::test
