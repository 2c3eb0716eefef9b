// The element layer: look-ups and changes on one element, straight on the parser's nodes.
#include "dom/element.h"

#include "dom/doc_state.h"
#include "base/errors.h"
#include "files/hash.h"
#include "base/text.h"
#include "dom/names.h"
#include "dom/raw_node.h"

#include <kestrix/base.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kestrix::detail {

bool Element::IsNamed(pugi::xml_node c, const char* name) {
    return c.type() == pugi::node_element && SameZeroEnded(c.name(), name);
}

void Element::RequireElement(const char* operation) const {
    if (!node_) RaiseInvalidPointer(operation);
    if (node_.type() != pugi::node_element) RaiseXmlError(BcStXmlError::kFail, std::string(operation) + ": not an element");
}

Element Element::Child(const char* name) const {
    for (pugi::xml_node c = node_.first_child(); RawNode::Of(c); c = c.next_sibling())
        if (IsNamed(c, name)) return Element(*doc_, c);
    return {};
}

pugi::xml_node Element::FindFrom(pugi::xml_node n, const char* const* step, const char* const* end) {
    if (step == end) return n;
    for (pugi::xml_node c = n.first_child(); RawNode::Of(c); c = c.next_sibling()) {
        if (!IsNamed(c, *step)) continue;
        if (pugi::xml_node found = FindFrom(c, step + 1, end)) return found;
    }
    return {};
}

Element Element::Find(std::initializer_list<const char*> path) const {
    if (!node_) return {};
    pugi::xml_node found = FindFrom(node_, path.begin(), path.end());
    // An empty path makes FindFrom return the start node itself; that counts as nothing found.
    return found == node_ ? Element() : Element(*doc_, found);
}

std::size_t Element::CountChildren(const char* name) const {
    std::size_t n = 0;
    ForEachChild(name, [&](Element) { ++n; });
    return n;
}

namespace {

std::uint64_t MixNode(std::uint64_t h, pugi::xml_node n) {
    const pugi::xml_node_type type = n.type();
    h = HashZeroEnded(h ^ static_cast<std::uint64_t>(type), n.name());
    // An element holds no text of its own (its text is in child nodes), so its value is not asked.
    if (type != pugi::node_element) h = HashZeroEnded(h, n.value());
    for (pugi::xml_attribute a = n.first_attribute(); RawAttribute::Of(a); a = a.next_attribute())
        h = HashZeroEnded(HashZeroEnded(h, a.name()), a.value());
    return h;
}

}  // namespace

std::uint64_t Element::AttributesHash() const { return node_ ? MixNode(1, node_) : 0; }

std::uint64_t Element::ContentHash() const {
    if (!node_) return 0;
    std::uint64_t h = MixNode(2, node_);
    // Every node below, in document order, each with its depth. The handles are compared and
    // tested as pointers: a part has many nodes, and each call into the parser's library counts.
    pugi::xml_node_struct* const top = RawNode::Of(node_);
    std::uint64_t depth = 0;
    for (pugi::xml_node n = node_.first_child(); RawNode::Of(n);) {
        h = MixNode(h ^ (depth << 48), n);
        if (const pugi::xml_node child = n.first_child(); RawNode::Of(child)) {
            n = child;
            ++depth;
            continue;
        }
        pugi::xml_node next = n.next_sibling();
        while (!RawNode::Of(next)) {
            n = n.parent();
            if (RawNode::Of(n) == top) return h;
            --depth;
            next = n.next_sibling();
        }
        n = next;
    }
    return h;
}

std::wstring Element::Get(const char* name) const { return FromUtf8(Value(name)); }

void Element::Set(const char* name, std::wstring_view value) const { Store(name, value, Where::kExisting); }

void Element::SetOrPrepend(const char* name, std::wstring_view value) const {
    Store(name, value, Where::kExistingOrFirst);
}

const Element& Element::Add(const char* name, std::wstring_view value) const {
    Store(name, value, Where::kAppend);
    return *this;
}

void Element::StoreInto(pugi::xml_attribute a, std::wstring_view value) const {
    if (SameText(a.value(), value)) return;
    std::string& text = doc_->textBuffer;
    CheckedAttributeValueInto(a.name(), value, text);
    if (!a.set_value(text.data(), text.size())) RaiseXmlError(BcStXmlError::kOutOfMemory, "SetAttribute: out of memory");
}

void Element::RemoveAttribute(const char* name) const {
    ForgetAttributeCursor();
    if (pugi::xml_attribute a = node_.attribute(name)) node_.remove_attribute(a);
}

void Element::ForgetAttributeCursor() const {
    if (doc_) doc_->attributeCursor = {};
}

// The text is checked before anything changes. The parser gives no attribute to a node that
// is no element; a write of many rows comes through here for every cell, so that is the one
// type check on the way.
void Element::Store(const char* name, std::wstring_view value, Where where) const {
    if (!node_) RaiseInvalidPointer("SetAttribute");
    if (where == Where::kAppend) {
        // A new element's every attribute comes this way: no look-up, and one test of each result.
        std::string& text = doc_->textBuffer;
        CheckedAttributeValueInto(name, value, text);
        pugi::xml_attribute a = node_.append_attribute(name);
        if (!a) RequireElement("SetAttribute");
        if (!a.set_value(text.data(), text.size())) RaiseXmlError(BcStXmlError::kOutOfMemory, "SetAttribute: out of memory");
        return;
    }
    pugi::xml_attribute a = node_.attribute(name);
    // An update in place that changes nothing writes nothing (what the document holds passed
    // the check when it came in, so an equal value needs none).
    if (a && SameText(a.value(), value)) return;
    std::string& text = doc_->textBuffer;
    CheckedAttributeValueInto(name, value, text);
    if (!a && where == Where::kExistingOrFirst) {
        ForgetAttributeCursor();
        a = node_.prepend_attribute(name);
    }
    if (!a) a = node_.append_attribute(name);
    if (!a) RequireElement("SetAttribute");
    if (!a || !a.set_value(text.data(), text.size())) RaiseXmlError(BcStXmlError::kOutOfMemory, "SetAttribute: out of memory");
}

// Where a new child goes: last, or beside one of the element's children.
enum class Element::Place { kLast, kBefore, kAfter };

Element Element::Insert(Place place, pugi::xml_node sibling, const char* name, const char* operation) const {
    RequireElement(operation);
    if (place != Place::kLast && sibling.parent() != node_)
        RaiseXmlError(BcStXmlError::kInvalidArgument, std::string(operation) + ": the node is not a child of this node");
    // White space that was all an element held is layout once it holds elements: the save
    // lays them out.
    if (pugi::xml_node only = node_.first_child();
        place == Place::kLast && only && only.type() == pugi::node_pcdata && !only.next_sibling() &&
        std::strspn(only.value(), " \t\n\r") == std::strlen(only.value()))
        doc_->Detach(only);
    pugi::xml_node e = place == Place::kLast     ? node_.append_child(pugi::node_element)
                       : place == Place::kBefore ? node_.insert_child_before(pugi::node_element, sibling)
                                                 : node_.insert_child_after(pugi::node_element, sibling);
    if (!e || !e.set_name(name)) {
        if (e) node_.remove_child(e);
        RaiseXmlError(BcStXmlError::kOutOfMemory, std::string(operation) + ": out of memory");
    }
    doc_->Added(node_, e);
    return Element(*doc_, e);
}

Element Element::Append(const char* name) const { return Insert(Place::kLast, {}, name, "AppendChild"); }

// On nothing, Child finds nothing and Append then raises the invalid-pointer error.
Element Element::ChildOrAppend(const char* name) const {
    Element child = Child(name);
    return child ? child : Append(name);
}

Element Element::ReplaceOrAppend(const char* name) const {
    Element old = Child(name);
    return old ? ReplaceWith(old, name) : Append(name);
}

Element Element::ReplaceWith(Element child, const char* name) const {
    // The new element goes in while child still marks the position; if Insert raises, child has
    // not been moved.
    Element fresh = Insert(Place::kAfter, child.node_, name, "ReplaceChild");
    doc_->Detach(child.node_);
    return fresh;
}

Element Element::InsertBefore(Element child, const char* name) const {
    return Insert(Place::kBefore, child.node_, name, "InsertBefore");
}

Element Element::InsertAfter(Element child, const char* name) const {
    return Insert(Place::kAfter, child.node_, name, "InsertAfter");
}

void Element::MoveAfter(Element anchor, Element child) const {
    RequireElement("MoveAfter");
    if (anchor.node_.parent() != node_ || child.node_.parent() != node_)
        RaiseXmlError(BcStXmlError::kInvalidArgument, "MoveAfter: the node is not a child of this node");
    if (anchor.node_.next_sibling() == child.node_) return;
    if (!node_.insert_move_after(child.node_, anchor.node_))
        RaiseXmlError(BcStXmlError::kFail, "MoveAfter: the node could not be moved");
}

void Element::Remove(Element child) const {
    if (!node_ || !child) return;
    if (child.node_.parent() != node_)
        RaiseXmlError(BcStXmlError::kInvalidArgument, "RemoveChild: the node is not a child of this node");
    doc_->Detach(child.node_);
}

void Element::RemoveChildren(const char* name) const {
    // Collected first because Detach moves a node under the holder, where its next sibling is no
    // longer one of this element's children.
    std::vector<pugi::xml_node> matches;
    ForEachChild(name, [&](Element c) { matches.push_back(c.node_); });
    for (pugi::xml_node c : matches) doc_->Detach(c);
}

}  // namespace kestrix::detail
