// The host's facade: BcStDomXmlDocument, BcStDomXmlNode and the node list's reading, over the
// document state, and the way from the host's nodes to the element layer.
#include "dom/doc_state.h"
#include "dom/document_file.h"
#include "base/errors.h"
#include "dom/names.h"
#include "dom/element.h"
#include "base/text.h"
#include "dom/path_lookup.h"
#include "dom/printer.h"
#include "dom/well_formed.h"
#include "files/last_failure.h"

#include <kestrix/xml.h>

#include <string>
#include <vector>

namespace kestrix::detail {
namespace {

// Walks from n up to the top through the parents. The callers pass the node to be moved first and
// its future parent second, so a true result means the move would put a node inside itself.
bool IsAncestorOrSelf(pugi::xml_node maybeAncestor, pugi::xml_node n) {
    if (maybeAncestor == n) return true;
    // A node without children can be nobody's ancestor, which spares the walk. The test for
    // equality has to come before it, or a leaf would not be found equal to itself.
    if (!maybeAncestor.first_child()) return false;  // the common case: a new leaf goes in
    for (; n; n = n.parent())
        if (n == maybeAncestor) return true;
    return false;
}

// Turns a handle given by the host into its pugixml node, or raises with what as the start of the
// message. The documents are compared by their shared state, so two handles to one document agree.
// The callers need this before a move, as pugixml moves nodes only within one document.
pugi::xml_node RequireSameDoc(const std::shared_ptr<DocState>& doc, const BcStDomNodeRef& ref, const char* what) {
    if (ref.IsNull()) RaiseXmlError(BcStXmlError::kInvalidArgument, std::string(what) + ": no node given");
    if (Access::Doc(ref) != doc)
        RaiseXmlError(BcStXmlError::kInvalidArgument, std::string(what) + ": the node belongs to another document");
    return Access::Node(ref);
}

std::wstring Wide(const char* s) { return FromUtf8(s); }

}  // namespace
}  // namespace kestrix::detail

using kestrix::detail::Access;
using kestrix::detail::DocState;
using kestrix::detail::RaiseInvalidPointer;
using kestrix::detail::RaiseXmlError;

// ----- BcStDomNodeList -----

int BcStDomNodeList::length() const {
    // A list without state raises, while one whose search matched nothing has a state and gives 0.
    if (!state_) RaiseInvalidPointer("node list length");
    return static_cast<int>(state_->nodes.size());
}

BcStDomNodeRef BcStDomNodeList::item(int i) const {
    if (!state_) RaiseInvalidPointer("node list item");
    // An index out of range, negative ones included, gives a null reference and does not raise.
    if (i < 0 || static_cast<std::size_t>(i) >= state_->nodes.size()) return {};
    return Access::Make(state_->doc, pugi::xml_node(state_->nodes[static_cast<std::size_t>(i)]));
}

// ----- BcStDomXmlDocument -----

BcStDomXmlDocument::BcStDomXmlDocument() : doc_(std::make_shared<DocState>()) {}
// Leaves doc_ null: IsValid then gives 0, and the methods here that create, append or select nodes
// raise an invalid pointer error.
BcStDomXmlDocument::BcStDomXmlDocument(std::nullptr_t) noexcept {}
BcStDomXmlDocument::~BcStDomXmlDocument() = default;

int BcStDomXmlDocument::IsValid() const { return doc_ ? 1 : 0; }

int BcStDomXmlDocument::Load(const std::wstring& path) {
    // Cleared before the work starts, so that a failure of an earlier call is not taken for one of
    // this call.
    kestrix::detail::ClearFailure();
    return kestrix::detail::LoadDocument(doc_, path);
}

int BcStDomXmlDocument::Save(const std::wstring& path) {
    kestrix::detail::ClearFailure();
    return kestrix::detail::SaveDocument(doc_, path);
}

BcStDomNodeRef BcStDomXmlDocument::GetDocumentElement() {
    if (!doc_) RaiseInvalidPointer("GetDocumentElement");
    pugi::xml_node root;
    // The callback has no way to end the visit, so the test of root keeps the first element and
    // passes over later ones. Without an element at the top, root stays null.
    doc_->ForEachVisibleChild([&](pugi::xml_node c) {
        if (!root && c.type() == pugi::node_element) root = c;
    });
    return Access::Make(doc_, root);
}

// Checks come first and the tree is changed last, so a refused node stays where it was.
BcStDomNodeRef BcStDomXmlDocument::AppendChild(const BcStDomNodeRef& node) {
    if (!doc_) RaiseInvalidPointer("AppendChild");
    pugi::xml_node n = kestrix::detail::RequireSameDoc(doc_, node, "AppendChild");
    bool hasVisible = false, hasRoot = false;
    doc_->ForEachVisibleChild([&](pugi::xml_node c) {
        // The node itself does not count, as it may already stand at the top. Appending the
        // present root again therefore moves it to the end and is not refused as a second root.
        if (c == n) return;
        hasVisible = true;
        if (c.type() == pugi::node_element) hasRoot = true;
    });
    if (n.type() == pugi::node_element && hasRoot)
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: a document holds only one root element");
    // Comments and instructions count as visible too, so a declaration is refused after any of
    // them, not just after a root element.
    if (kestrix::detail::IsXmlDeclarationPi(n) && hasVisible)
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: the XML declaration must come first");
    if (n.type() != pugi::node_element && n.type() != pugi::node_pi && n.type() != pugi::node_comment &&
        n.type() != pugi::node_declaration)
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: this kind of node cannot stand at the top of a document");
    doc_->ShapeUnknown();
    // The node is moved, not copied: pugixml unlinks it from its old parent, which for a newly
    // created node is the holder.
    if (!doc_->doc.append_move(n)) RaiseXmlError(BcStXmlError::kFail, "AppendChild: the node could not be appended");
    return Access::Make(doc_, n);
}

BcStDomNodeRef BcStDomXmlDocument::CreateElement(const std::wstring& name) {
    if (!doc_) RaiseInvalidPointer("CreateElement");
    // The document's shared buffer saves an allocation for every name. Its content lasts until the
    // next use, which is enough here, as set_name copies the string into the tree.
    std::string& n = doc_->nameBuffer;
    // Raises on a bad name before anything is added, so no nameless element is left under the
    // holder.
    kestrix::detail::CheckedNameInto(name, "element name", n);
    // The element waits under the holder, apart from the visible tree, until AppendChild moves it.
    pugi::xml_node e = doc_->Holder().append_child(pugi::node_element);
    if (!e) RaiseXmlError(BcStXmlError::kOutOfMemory, "CreateElement: out of memory");
    e.set_name(n.c_str());
    BcStDomNodeRef ref = Access::Make(doc_, e);
    doc_->Created();  // after the handle exists, so a sweep keeps the new element
    return ref;
}

BcStDomNodeRef BcStDomXmlDocument::CreateProcessingInstruction(const std::wstring& target, const std::wstring& data) {
    if (!doc_) RaiseInvalidPointer("CreateProcessingInstruction");
    std::string t = kestrix::detail::CheckedName(target, "processing instruction target");
    std::string d = kestrix::detail::CheckedText(data, "processing instruction data");
    // The first "?>" ends an instruction when the file is read, so data holding one would be cut
    // there and the rest read as content.
    if (d.find("?>") != std::string::npos)
        RaiseXmlError(BcStXmlError::kInvalidArgument, "processing instruction data must not hold \"?>\"");
    // Setting bit 0x20 turns an ASCII capital into its small letter, so "XML" and "Xml" are
    // refused while "xml" itself goes on to the check below. Longer targets such as
    // "xml-stylesheet" fail the length test and pass.
    if (t != "xml" && t.size() == 3 && (t[0] | 0x20) == 'x' && (t[1] | 0x20) == 'm' && (t[2] | 0x20) == 'l')
        RaiseXmlError(BcStXmlError::kInvalidArgument, "processing instruction target \"" + t + "\" is reserved");
    if (t == "xml") {
        // Held to the rules the loader reads a declaration by, so that the file saved loads.
        std::string reason;
        // The data is tried in the smallest document that can carry it: version="1.0" is checked
        // as <?xml version="1.0"?><r/>. A depth of 1 is enough, as r is the root. The checker's
        // own reason is dropped for a fixed message.
        if (kestrix::detail::CheckWellFormed("<?xml " + d + "?><r/>", 1, reason) != kestrix::detail::kWellFormed)
            RaiseXmlError(BcStXmlError::kInvalidArgument, "the XML declaration's data is malformed");
    }
    // The declaration is kept as an instruction named "xml", which prints the same way and,
    // unlike a declaration node, may wait under the holder until it is appended.
    pugi::xml_node pi = doc_->Holder().append_child(pugi::node_pi);
    if (!pi) RaiseXmlError(BcStXmlError::kOutOfMemory, "CreateProcessingInstruction: out of memory");
    pi.set_name(t.c_str());
    pi.set_value(d.c_str());
    BcStDomNodeRef ref = Access::Make(doc_, pi);
    doc_->Created();
    return ref;
}

// Searches from the document node, so the first step names the root element. A malformed path
// raises here, unlike in the method of the same name on a node.
BcStDomNodeRef BcStDomXmlDocument::SelectSingleNode(const std::wstring& path) {
    if (!doc_) RaiseInvalidPointer("SelectSingleNode");
    std::vector<std::string> steps;
    if (!kestrix::detail::ParsePath(path, steps))
        RaiseXmlError(BcStXmlError::kFail, "SelectSingleNode: malformed path (element names joined by \"/\" expected)");
    return Access::Make(doc_, kestrix::detail::FindFirst(*doc_, doc_->doc, steps, 0));
}

BcStXmlParseError BcStDomXmlDocument::GetParseError() const {
    // Without a document this gives a default error object and does not raise.
    if (!doc_) return {};
    return doc_->lastError;
}

// ----- BcStDomXmlNode -----

BcStDomXmlNode::BcStDomXmlNode() noexcept = default;
BcStDomXmlNode::BcStDomXmlNode(const BcStDomNodeRef& node, int release) : release_(release), node_(node) {}
BcStDomXmlNode::BcStDomXmlNode(const BcStDomXmlNode& other) = default;
BcStDomXmlNode& BcStDomXmlNode::operator=(const BcStDomXmlNode& other) = default;
BcStDomXmlNode::~BcStDomXmlNode() = default;

int BcStDomXmlNode::IsValid() const { return node_.IsNull() ? 0 : 1; }

BcStDomNodeRef BcStDomXmlNode::GetNode() const { return node_; }

void BcStDomXmlNode::Attach(const BcStDomNodeRef& node) { node_ = node; }

void BcStDomXmlNode::SetNode(const BcStDomNodeRef& node) { node_ = node; }

// Steps are taken from this node, not from the root. A null node and a malformed path both give a
// null reference, so the caller cannot tell them from a path without a match.
BcStDomNodeRef BcStDomXmlNode::SelectSingleNode(const std::wstring& path) const {
    if (node_.IsNull()) return {};
    std::vector<std::string> steps;
    if (!kestrix::detail::ParsePath(path, steps)) return {};
    const auto& doc = Access::Doc(node_);
    return Access::Make(doc, kestrix::detail::FindFirst(*doc, Access::Node(node_), steps, 0));
}

BcStDomNodeList BcStDomXmlNode::SelectNodes(const std::wstring& path) const {
    if (node_.IsNull()) return {};
    std::vector<std::string> steps;
    if (!kestrix::detail::ParsePath(path, steps)) return {};
    const auto& doc = Access::Doc(node_);
    return Access::MakeList(doc, kestrix::detail::FindAll(*doc, Access::Node(node_), steps));
}

// A child that already has a place in the tree is moved: appending the first of a, b, c gives b,
// c, a. As in the document's AppendChild, the checks all precede the change.
BcStDomNodeRef BcStDomXmlNode::AppendChild(const BcStDomNodeRef& child) {
    if (node_.IsNull()) RaiseInvalidPointer("AppendChild");
    const auto& doc = Access::Doc(node_);
    pugi::xml_node parent = Access::Node(node_);
    pugi::xml_node c = kestrix::detail::RequireSameDoc(doc, child, "AppendChild");
    if (parent.type() != pugi::node_element)
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: only an element can hold children");
    // With b inside a, appending a to b is caught here, as the walk up from b meets a.
    if (kestrix::detail::IsAncestorOrSelf(c, parent))
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: a node cannot be appended to itself or to its own descendant");
    if (kestrix::detail::IsXmlDeclarationPi(c))
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: the XML declaration can only stand at the top of a document");
    doc->ShapeUnknown();
    if (!parent.append_move(c)) RaiseXmlError(BcStXmlError::kFail, "AppendChild: the node could not be appended");
    return Access::Make(doc, c);
}

// A null node of its own makes this do nothing, but a null child raises.
void BcStDomXmlNode::RemoveChild(const BcStDomNodeRef& child) {
    if (node_.IsNull()) return;
    const auto& doc = Access::Doc(node_);
    pugi::xml_node c = kestrix::detail::RequireSameDoc(doc, child, "RemoveChild");
    // Only a direct child will do: a grandchild raises, though it lies below this node.
    if (c.parent() != Access::Node(node_))
        RaiseXmlError(BcStXmlError::kInvalidArgument, "RemoveChild: the node is not a child of this node");
    // pugixml's remove_child would free the node while the caller's handle still points at it, so
    // the removal goes through the document state.
    doc->Detach(c);
}

void BcStDomXmlNode::ReplaceChild(const BcStDomNodeRef& oldChild, const BcStDomNodeRef& newChild) {
    if (node_.IsNull()) return;
    const auto& doc = Access::Doc(node_);
    pugi::xml_node parent = Access::Node(node_);
    pugi::xml_node o = kestrix::detail::RequireSameDoc(doc, oldChild, "ReplaceChild");
    pugi::xml_node n = kestrix::detail::RequireSameDoc(doc, newChild, "ReplaceChild");
    if (o.parent() != parent)
        RaiseXmlError(BcStXmlError::kInvalidArgument, "ReplaceChild: the old node is not a child of this node");
    // Replacing a node by itself is done already. Without this return the insertion below would
    // fail, as pugixml does not move a node next to itself.
    if (o == n) return;
    // Covers the parent itself as well as the nodes above it.
    if (kestrix::detail::IsAncestorOrSelf(n, parent))
        RaiseXmlError(BcStXmlError::kFail, "ReplaceChild: a node cannot replace a child of itself");
    if (kestrix::detail::IsXmlDeclarationPi(n))
        RaiseXmlError(BcStXmlError::kFail, "ReplaceChild: the XML declaration can only stand at the top of a document");
    // The new node goes right after the old one, which then leaves: it ends in the old position.
    doc->ShapeUnknown();
    // With children a, b, c, replacing b by x gives a, b, x, c and then a, x, c. A failed
    // insertion raises before the old node is detached, so the old node is not lost.
    if (!parent.insert_move_after(n, o)) RaiseXmlError(BcStXmlError::kFail, "ReplaceChild: the node could not be inserted");
    doc->Detach(o);
}

void BcStDomXmlNode::RemoveNodes(const std::wstring& path) {
    if (node_.IsNull()) return;
    const auto& doc = Access::Doc(node_);
    std::vector<std::string> steps;
    if (!kestrix::detail::ParsePath(path, steps))
        RaiseXmlError(BcStXmlError::kFail, "RemoveNodes: malformed path (element names joined by \"/\" expected)");
    // The matches are gathered in full before the first is detached, so that removing nodes does
    // not disturb the search.
    std::vector<pugi::xml_node_struct*> matches = kestrix::detail::FindAll(*doc, Access::Node(node_), steps);
    for (pugi::xml_node_struct* p : matches) {
        // Caught inside the loop, so that a node that cannot be removed is reported and the ones
        // after it still get their turn. Exceptions of other types leave the method.
        try {
            pugi::xml_node n(p);
            if (!n.parent()) RaiseXmlError(BcStXmlError::kFail, "RemoveNodes: the node has no parent");
            doc->Detach(n);
        } catch (const BcStXmlError& e) {
            BcStMessageBox(kestrix::detail::ErrorText(e.code()));
        }
    }
}

// A null node gives an empty string, but a node that is not an element raises. SetAttribute does
// the reverse: it raises on a null node and ignores one that is not an element.
std::wstring BcStDomXmlNode::GetAttribute(const std::wstring& name) const {
    if (node_.IsNull()) return {};
    if (Access::Node(node_).type() != pugi::node_element) RaiseInvalidPointer("GetAttribute (the node has no attributes)");
    std::string& utf8 = Access::Doc(node_)->nameBuffer;
    // The name is converted without the check that SetAttribute makes, as it is used for a lookup
    // and not written into the tree.
    kestrix::detail::ToUtf8Into(name, utf8);
    return kestrix::detail::HostElement(*this).Get(utf8.c_str());
}

void BcStDomXmlNode::SetAttribute(const std::wstring& name, const std::wstring& value) {
    if (node_.IsNull()) RaiseInvalidPointer("SetAttribute");
    pugi::xml_node n = Access::Node(node_);
    if (n.type() != pugi::node_element) return;
    std::string& an = Access::Doc(node_)->nameBuffer;
    kestrix::detail::CheckedNameInto(name, "attribute name", an);
    kestrix::detail::HostElement(*this).Set(an.c_str(), value);
}

int BcStDomXmlNode::GetAttributeCount() const {
    if (node_.IsNull()) return 0;
    pugi::xml_node n = Access::Node(node_);
    if (n.type() != pugi::node_element) return 0;
    int count = 0;
    // pugixml keeps its attributes as a linked list without a count, so each call walks them all.
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) ++count;
    return count;
}

namespace {
// Finds an attribute by position, or gives a null one for a null node, another kind of node or an
// index out of range. The document's cursor remembers the last one found, so a loop over the
// indexes takes one step a call and not a walk from the start.
pugi::xml_attribute AttributeAt(const BcStDomNodeRef& ref, int index) {
    if (ref.IsNull() || index < 0) return {};
    pugi::xml_node n = Access::Node(ref);
    if (n.type() != pugi::node_element) return {};
    DocState::AttributeCursor& cursor = Access::Doc(ref)->attributeCursor;
    pugi::xml_attribute a = n.first_attribute();
    int i = 0;
    // The cursor helps only for the same node and at or before the wanted index, as the loop below
    // goes forward. From a cursor at 4, index 5 takes one step, while index 2 starts again at the
    // first attribute. Its raw pointers are good only while that attribute exists and keeps its
    // position.
    if (cursor.node == n.internal_object() && cursor.index <= index) {
        a = pugi::xml_attribute(cursor.attribute);
        i = cursor.index;
    }
    for (; a && i < index; ++i) a = a.next_attribute();
    // An index past the end leaves the cursor as it was, so a null attribute is not stored.
    if (a) cursor = {n.internal_object(), index, a.internal_object()};
    return a;
}
}  // namespace

std::wstring BcStDomXmlNode::GetAttributeName(int index) const {
    pugi::xml_attribute a = AttributeAt(node_, index);
    return a ? kestrix::detail::Wide(a.name()) : std::wstring();
}

// An empty result may be an empty value or a missing attribute; GetAttributeName for the same
// index tells them apart.
std::wstring BcStDomXmlNode::GetAttributeValue(int index) const {
    pugi::xml_attribute a = AttributeAt(node_, index);
    return a ? kestrix::detail::Wide(a.value()) : std::wstring();
}

// ----- from the host's nodes to the element layer -----

namespace kestrix::detail {

// A null node gives an empty Element. The shared pointer is not handed on, so the host's node or
// document is what holds the state.
Element HostElement(const BcStDomXmlNode& node) {
    BcStDomNodeRef ref = node.GetNode();
    if (ref.IsNull()) return {};
    return Element(*Access::Doc(ref), Access::Node(ref));
}

// Makes the checks on the parent that BcStDomXmlNode::AppendChild makes, with the same errors, for
// callers that go on with the element layer. A node of another document is refused even if it is
// an element.
Element HostParent(BcStDomXmlDocument& doc, const BcStDomXmlNode& node) {
    BcStDomNodeRef ref = node.GetNode();
    if (ref.IsNull()) RaiseInvalidPointer("AppendChild");
    if (Access::Doc(ref) != Access::Doc(doc))
        RaiseXmlError(BcStXmlError::kInvalidArgument, "AppendChild: the node belongs to another document");
    if (Access::Node(ref).type() != pugi::node_element)
        RaiseXmlError(BcStXmlError::kFail, "AppendChild: only an element can hold children");
    return Element(*Access::Doc(ref), Access::Node(ref));
}

}  // namespace kestrix::detail
