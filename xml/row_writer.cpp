/*
 * Appends rows of like-named elements through pugixml and reads attributes back without
 * wide-string names. The constructor maps columns to slots, one for each distinct name; AppendNode
 * then checks and converts a whole row into the slots before it touches the tree. The slots are
 * buffers reused from row to row, so calls on one RowWriter must not overlap.
 */
#include "xml/row_writer.h"

#include "xml/dom_state.h"
#include "xml/errors.h"
#include "xml/names.h"

#include <unordered_map>
#include <utility>

namespace kestrix::detail {

RowWriter::RowWriter(std::wstring elementName, std::vector<std::wstring> names)
    : elementName_(std::move(elementName)) {
    constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);
    std::unordered_map<std::wstring_view, std::size_t> slotOf;
    // Sized once up front: the keys of slotOf are views into the column names, and a later
    // reallocation could leave them dangling.
    columns_.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        Column& c = columns_[i];
        c.name = std::move(names[i]);
        c.slot = kNoSlot;
        if (c.name.empty()) continue;
        // Names a, b, a give two slots, with first 0 and 1; the third column shares slot 0.
        auto [it, fresh] = slotOf.try_emplace(std::wstring_view(c.name), slots_.size());
        if (fresh) {
            slots_.emplace_back();
            slots_.back().first = i;
        }
        c.slot = it->second;
    }
}

void RowWriter::Append(BcStDomXmlDocument& doc, BcStDomXmlNode& parent, const std::vector<const std::wstring*>& values) {
    AppendNode(doc, parent, values);
}

BcStDomNodeRef RowWriter::AppendElement(BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                                        const std::vector<const std::wstring*>& values) {
    void* node = AppendNode(doc, parent, values);
    // AppendNode hands back the bare pugixml node as void*; only this caller needs a document
    // handle made from it.
    return Access::Make(Access::Doc(doc), pugi::xml_node(static_cast<pugi::xml_node_struct*>(node)));
}

void* RowWriter::AppendNode(BcStDomXmlDocument& doc, BcStDomXmlNode& parent, const std::vector<const std::wstring*>& values) {
    const std::shared_ptr<DocState>& state = Access::Doc(doc);
    if (!state) RaiseInvalidPointer("CreateElement");
    if (!elementChecked_) {
        CheckedNameInto(elementName_, "element name", elementUtf8_);
        elementChecked_ = true;
    }
    const std::size_t count = std::min(values.size(), columns_.size());
    for (std::size_t i = 0; i < count; ++i) {
        Column& c = columns_[i];
        if (c.name.empty()) continue;
        Slot& slot = slots_[c.slot];
        // Set only after the check succeeds, so a bad name raises again on the next row.
        if (!c.checked) {
            CheckedNameInto(c.name, "attribute name", slot.utf8);
            c.checked = true;
        }
        // A repeated name overwrites the text of its slot here, so the last value wins while the
        // attribute keeps its first position. values[i] must not be null for a named column.
        CheckedTextInto(*values[i], "attribute value", slot.text);
    }
    // As AppendChild checks.
    if (!parent.IsValid()) RaiseInvalidPointer("AppendChild");
    BcStDomNodeRef parentRef = parent.GetNode();
    if (Access::Doc(parentRef) != state)
        RaiseXmlError(BcStXmlError::kInvalidArgument, "AppendChild: the node belongs to another document");
    pugi::xml_node p = Access::Node(parentRef);
    if (p.type() != pugi::node_element) RaiseXmlError(BcStXmlError::kFail, "AppendChild: only an element can hold children");

    pugi::xml_node e = p.append_child(pugi::node_element);
    bool ok = e && e.set_name(elementUtf8_.c_str());
    // Slots stand in rising order of first, so the first one at or past count ends the loop. With
    // names a, b, a and one value only a is written; the slot of b may still hold text from a
    // longer row.
    for (std::size_t s = 0; ok && s < slots_.size() && slots_[s].first < count; ++s) {
        pugi::xml_attribute a = e.append_attribute(slots_[s].utf8.c_str());
        ok = a && a.set_value(slots_[s].text.c_str());
    }
    if (!ok) {
        // Takes the half-built element out again, with the attributes it already has, so a failed
        // append leaves no trace.
        if (e) p.remove_child(e);
        RaiseXmlError(BcStXmlError::kOutOfMemory, "out of memory");
    }
    return e.internal_object();
}

void StoredAttributes(const BcStDomNodeRef& node, std::vector<StoredAttribute>& out) {
    // Cleared before the early returns, so a reused vector never keeps the attributes of an
    // earlier node.
    out.clear();
    if (node.IsNull()) return;
    pugi::xml_node n = Access::Node(node);
    if (n.type() != pugi::node_element) return;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) out.push_back({a.name(), a.value()});
}

std::wstring StoredValue(const BcStDomNodeRef& node, const char* name) {
    if (node.IsNull()) return {};
    pugi::xml_node n = Access::Node(node);
    // Unlike an empty handle, a node that is not an element raises.
    if (n.type() != pugi::node_element) RaiseInvalidPointer("GetAttribute (the node has no attributes)");
    pugi::xml_attribute a = n.attribute(name);
    return a ? FromUtf8(a.value()) : std::wstring();
}

}  // namespace kestrix::detail
