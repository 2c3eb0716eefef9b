// The element layer every record reads and writes the data file through: an element's
// children by name, its attributes, appending and taking out children, straight on the
// parser's nodes. The host's wrappers (BcStDomXmlNode and the rest) are a facade over the
// same document state; the records never build them.
#pragma once

#include "dom/raw_node.h"

#include <pugixml.hpp>

class BcStDomXmlDocument;
class BcStDomXmlNode;

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrix::detail {

class DocState;

// One element of a document, or nothing (then every look-up finds nothing and every read
// gives the empty text). Cheap to copy; it owns nothing and lives no longer than the
// document's state.
//
// Names given as const char* are XML names in UTF-8: the system's own, or a name from
// outside already checked with CheckedNameInto. Texts go through the one check the host's
// setters use; what XML cannot carry raises BcStXmlError (0x80070057), and a change on
// nothing raises the invalid-pointer error, both through the one error routine.
class Element {
public:
    Element() = default;
    Element(DocState& doc, pugi::xml_node node) : doc_(node ? &doc : nullptr), node_(node) {}

    explicit operator bool() const { return static_cast<bool>(node_); }
    bool operator==(const Element& other) const { return node_ == other.node_; }
    pugi::xml_node Node() const { return node_; }
    DocState* Doc() const { return doc_; }
    // The element's name, "" for nothing.
    const char* Name() const { return node_.name(); }

    // ----- reading -----

    // The first child element named name.
    Element Child(const char* name) const;
    // The first element, in document order, at the end of a path of child names: as the
    // host's path look-up finds it, a child with no way on is passed over for the next.
    Element Find(std::initializer_list<const char*> path) const;
    // f(Element) for every child element named name, in document order.
    template <class F>
    void ForEachChild(const char* name, F&& f) const {
        for (pugi::xml_node c = node_.first_child(); RawNode::Of(c); c = c.next_sibling())
            if (IsNamed(c, name)) f(Element(*doc_, c));
    }
    std::size_t CountChildren(const char* name) const;
    // A hash of everything the element holds (its name, attributes, children of every kind,
    // their text), for telling whether it changed; one constant for nothing.
    std::uint64_t ContentHash() const;
    // A hash of the element's name and attributes alone.
    std::uint64_t AttributesHash() const;
    // True when the element holds nothing at all (no child of any kind).
    bool IsEmpty() const { return !node_.first_child(); }

    // The attribute's value as stored (UTF-8), "" when there is none.
    const char* Value(const char* name) const { return node_.attribute(name).value(); }
    // The same as a wide string.
    std::wstring Get(const char* name) const;
    // f(name, value) for every attribute in its order, both UTF-8 as stored.
    template <class F>
    void ForEachAttribute(F&& f) const {
        for (pugi::xml_attribute a = node_.first_attribute(); RawAttribute::Of(a); a = a.next_attribute()) f(a.name(), a.value());
    }

    // ----- changing -----

    // Sets the attribute, appending it when the element has none of that name; an attribute
    // that already holds the value is left as it is.
    void Set(const char* name, std::wstring_view value) const;
    // Sets the attribute where it stands; when there is none, puts it first (prepend) or last.
    void SetOrPrepend(const char* name, std::wstring_view value) const;
    // One walk over the attributes in their order: valueOf(name) gives the value an attribute
    // is to hold, or nullptr to leave it; one that already holds its value is left as it is.
    template <class ValueOf>
    void UpdateAttributes(ValueOf&& valueOf) const {
        for (pugi::xml_attribute a = node_.first_attribute(); RawAttribute::Of(a); a = a.next_attribute())
            if (const std::wstring* value = valueOf(a.name())) StoreInto(a, *value);
    }
    // Takes the attribute off; nothing when there is none.
    void RemoveAttribute(const char* name) const;
    // Takes off every attribute for whose name (UTF-8) pred answers true.
    template <class Pred>
    void RemoveAttributesIf(Pred&& pred) const {
        ForgetAttributeCursor();
        for (pugi::xml_attribute a = node_.first_attribute(); RawAttribute::Of(a);) {
            pugi::xml_attribute next = a.next_attribute();
            if (pred(a.name())) node_.remove_attribute(a);
            a = next;
        }
    }
    // Appends the attribute; for an element known not to have one of that name yet.
    const Element& Add(const char* name, std::wstring_view value) const;

    // A new, empty child element appended last.
    Element Append(const char* name) const;
    // The first child named name, appended when there is none.
    Element ChildOrAppend(const char* name) const;
    // A new, empty element in place of the first child named name, or appended when there is
    // none. The old child leaves the tree.
    Element ReplaceOrAppend(const char* name) const;
    // A new, empty element named name in child's place; child leaves the tree.
    Element ReplaceWith(Element child, const char* name) const;
    // A new, empty element named name right before child.
    Element InsertBefore(Element child, const char* name) const;
    // A new, empty element named name right after child.
    Element InsertAfter(Element child, const char* name) const;
    // Moves child (a child of this element) to stand right after anchor (another child).
    void MoveAfter(Element anchor, Element child) const;
    // Takes child out of the tree (a host handle to it stays valid).
    void Remove(Element child) const;
    // Takes every child named name out of the tree.
    void RemoveChildren(const char* name) const;

private:
    enum class Place;
    Element Insert(Place place, pugi::xml_node sibling, const char* name, const char* operation) const;
    static bool IsNamed(pugi::xml_node c, const char* name);
    static pugi::xml_node FindFrom(pugi::xml_node n, const char* const* step, const char* const* end);
    void RequireElement(const char* operation) const;
    // The host's look-up of attributes by index remembers where it was; a removal or an
    // insertion in front voids that.
    void ForgetAttributeCursor() const;
    enum class Where { kAppend, kExisting, kExistingOrFirst };
    void Store(const char* name, std::wstring_view value, Where where) const;
    void StoreInto(pugi::xml_attribute a, std::wstring_view value) const;

    DocState* doc_ = nullptr;
    // A view: changing the tree under it leaves which node it names as it was.
    mutable pugi::xml_node node_;
};

// The way in from the host's wrappers, defined with them (wrappers.cpp).
//
// The element a host's node names; nothing for an empty node.
Element HostElement(const BcStDomXmlNode& node);
// The same for a change the host asks for under node in doc: raises BcStXmlError when node is
// of another document (0x80070057) or no element (0x80004005).
Element HostParent(BcStDomXmlDocument& doc, const BcStDomXmlNode& node);

}  // namespace kestrix::detail
