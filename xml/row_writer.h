// Many elements of one name with the same attributes in the same order: the rows of a list,
// the properties of a property list. A folio write appends tens of thousands of them; this
// checks and converts each name once instead of once per element, and appends each element
// straight under its parent. What ends in the document, and what is raised when, is what
// CreateElement, SetAttribute for each name in turn and AppendChild would give.
#pragma once

#include <kestrix/xml.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrix::detail {

class RowWriter {
public:
    // Elements named elementName with the attributes names, in this order; an empty name is
    // left out, and a name given twice is one attribute, which the later value overwrites.
    // Nothing is checked yet.
    RowWriter(std::wstring elementName, std::vector<std::wstring> names);

    // Appends one such element to doc as parent's last child, with *values[i] for names[i]
    // for every i below both counts. Raises BcStXmlError, leaving the document as it was,
    // for a name or text XML cannot carry (in the order the setters would meet them), for a
    // parent of another document or one that is not an element; an empty doc or parent
    // raises 0x80004003.
    void Append(BcStDomXmlDocument& doc, BcStDomXmlNode& parent, const std::vector<const std::wstring*>& values);
    // The same, giving the new element, for callers that put children under it.
    BcStDomNodeRef AppendElement(BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                                 const std::vector<const std::wstring*>& values);

private:
    void* AppendNode(BcStDomXmlDocument& doc, BcStDomXmlNode& parent, const std::vector<const std::wstring*>& values);

    struct Column {
        std::wstring name;
        std::size_t slot = 0;      // the attribute it sets: the first column of the same name
        bool checked = false;      // name checked and converted (into slots_[slot].utf8)
    };
    struct Slot {
        std::string utf8;          // the name
        std::size_t first = 0;     // the first column of this name
        std::string text;          // the value, checked and converted
    };

    std::wstring elementName_;
    std::string elementUtf8_;
    bool elementChecked_ = false;
    std::vector<Column> columns_;
    std::vector<Slot> slots_;
};

// An attribute as the document holds it: name and value in UTF-8, null-terminated, valid
// while the attribute is.
struct StoredAttribute {
    const char* name;
    const char* value;
};

// The attributes of node in their order into out (cleared first); none for an empty handle
// or a node that is not an element. For reads of many rows, which need no wide string of
// each name.
void StoredAttributes(const BcStDomNodeRef& node, std::vector<StoredAttribute>& out);

// BcStDomXmlNode::GetAttribute with the name already in UTF-8 (an XML name): the value of
// node's first attribute of that name, empty when there is none or node is empty.
std::wstring StoredValue(const BcStDomNodeRef& node, const char* name);

}  // namespace kestrix::detail
