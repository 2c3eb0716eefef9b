// The state behind every document: the holder of taken-out nodes and its sweep, and the
// handles and node lists linked into the state so that the sweep knows what to keep.
#include "dom/doc_state.h"

#include "dom/raw_node.h"

#include "base/errors.h"

#include <kestrix/xml.h>

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kestrix::detail {
namespace {

constexpr const char* kHolderName = "kestrix.detached";

}  // namespace

// ----- DocState -----

DocState::DocState() = default;
DocState::~DocState() = default;

pugi::xml_node DocState::Holder() {
    if (!holder_) {
        holder_ = doc.append_child(pugi::node_element);
        holder_.set_name(kHolderName);
    }
    return holder_;
}

bool DocState::IsDetached(pugi::xml_node n) const {
    if (!holder_) return false;
    for (; n; n = n.parent())
        if (n == holder_) return true;
    return false;
}

void DocState::Added(pugi::xml_node parent, pugi::xml_node child) {
    if (depthBound_ < 0) return;
    pugi::xml_node_struct* const p = RawNode::Of(parent);
    int depth = pathDepth_;
    while (depth > 0 && path_[depth] != p) --depth;
    if (depth == 0) {
        // Not on the path: walk up to the root, which makes it the path.
        pugi::xml_node_struct* up[kDepthKept + 1];
        for (pugi::xml_node n = parent; n.parent(); n = n.parent()) {
            if (depth == kDepthKept) {
                ShapeUnknown();
                return;
            }
            up[depth++] = RawNode::Of(n);
        }
        for (int d = 1; d <= depth; ++d) path_[d] = up[depth - d];
    }
    if (depth == kDepthKept) {
        ShapeUnknown();
        return;
    }
    path_[++depth] = RawNode::Of(child);
    pathDepth_ = depth;
    depthBound_ = std::max(depthBound_, depth);
}

// A node taken out goes under the holder, no deeper than it stood (the root one deeper, but
// out of what a save prints), so that where the path then tells a depth, it tells too much,
// never too little. A sweep frees nodes, and forgets the path.
void DocState::Detach(pugi::xml_node n) {
    pugi::xml_node h = Holder();
    if (n.parent() == h) return;
    if (!h.append_move(n)) RaiseXmlError(BcStXmlError::kFail, "the node could not be taken out of the tree");
    ++holderTop_;
    MaybeSweep();
}

void DocState::Created() {
    ++holderTop_;
    MaybeSweep();
}

void DocState::MaybeSweep() {
    if (holderTop_ >= sweepAt_) Sweep();
}

void DocState::Sweep() {
    if (!holder_) return;
    attributeCursor = {};
    ForgetDepths();
    std::unordered_set<pugi::xml_node_struct*> keep;
    // Up from each anchor to the holder's child it lies under, if any; the document ends it.
    const pugi::xml_node top = doc;
    auto mark = [&](pugi::xml_node_struct* p) {
        pugi::xml_node n(p);
        for (pugi::xml_node parent = n.parent(); parent && parent != top; n = parent, parent = n.parent()) {
            if (parent == holder_) {
                keep.insert(n.internal_object());
                return;
            }
        }
    };
    for (BcStDomNodeRef* h = handles; h; h = h->next_) mark(static_cast<pugi::xml_node_struct*>(h->node_));
    for (ListState* l = lists; l; l = l->next)
        for (pugi::xml_node_struct* p : l->nodes) mark(p);
    std::size_t survivors = 0;
    for (pugi::xml_node c = holder_.first_child(); c;) {
        pugi::xml_node next = c.next_sibling();
        if (keep.count(c.internal_object()))
            ++survivors;
        else
            holder_.remove_child(c);
        c = next;
    }
    holderTop_ = survivors;
    // A sweep costs the live anchors times their depth: space sweeps out by as many nodes
    // as there are anchors, so that the total stays linear and small beside the build.
    sweepAt_ = std::max<std::size_t>({64, 2 * survivors, handleCount + listNodes});
}

ListState::ListState(std::shared_ptr<DocState> d, std::vector<pugi::xml_node_struct*> n)
    : doc(std::move(d)), nodes(std::move(n)) {
    next = doc->lists;
    if (next) next->prev = this;
    doc->lists = this;
    doc->listNodes += nodes.size();
}

ListState::~ListState() {
    if (prev)
        prev->next = next;
    else
        doc->lists = next;
    if (next) next->prev = prev;
    doc->listNodes -= nodes.size();
}

BcStDomNodeRef Access::Make(const std::shared_ptr<DocState>& doc, pugi::xml_node n) {
    BcStDomNodeRef r;
    if (!n) return r;
    r.doc_ = doc;
    r.node_ = n.internal_object();
    r.link();
    return r;
}

BcStDomNodeList Access::MakeList(const std::shared_ptr<DocState>& doc, std::vector<pugi::xml_node_struct*> nodes) {
    BcStDomNodeList l;
    l.state_ = std::make_shared<ListState>(doc, std::move(nodes));
    return l;
}

}  // namespace kestrix::detail

// ----- BcStDomNodeRef -----

BcStDomNodeRef::BcStDomNodeRef() noexcept = default;

BcStDomNodeRef::BcStDomNodeRef(const BcStDomNodeRef& other) noexcept : doc_(other.doc_), node_(other.node_) {
    link();
}

BcStDomNodeRef::BcStDomNodeRef(BcStDomNodeRef&& other) noexcept : node_(other.node_) {
    if (other.node_) other.unlink();
    doc_ = std::move(other.doc_);
    other.node_ = nullptr;
    link();
}

BcStDomNodeRef& BcStDomNodeRef::operator=(const BcStDomNodeRef& other) noexcept {
    if (this == &other) return *this;
    BcStDomNodeRef copy(other);
    *this = std::move(copy);
    return *this;
}

BcStDomNodeRef& BcStDomNodeRef::operator=(BcStDomNodeRef&& other) noexcept {
    if (this == &other) return *this;
    if (node_) unlink();
    node_ = other.node_;
    if (other.node_) other.unlink();
    doc_ = std::move(other.doc_);
    other.node_ = nullptr;
    link();
    return *this;
}

BcStDomNodeRef::~BcStDomNodeRef() {
    if (node_) unlink();
}

void BcStDomNodeRef::link() noexcept {
    if (!node_) return;
    prev_ = nullptr;
    next_ = doc_->handles;
    if (next_) next_->prev_ = this;
    doc_->handles = this;
    ++doc_->handleCount;
}

void BcStDomNodeRef::unlink() noexcept {
    if (prev_)
        prev_->next_ = next_;
    else
        doc_->handles = next_;
    if (next_) next_->prev_ = prev_;
    prev_ = next_ = nullptr;
    --doc_->handleCount;
}

// ----- BcStDomNodeList -----

BcStDomNodeList::BcStDomNodeList() noexcept = default;
BcStDomNodeList::~BcStDomNodeList() = default;
BcStDomNodeList::BcStDomNodeList(const BcStDomNodeList&) noexcept = default;
BcStDomNodeList& BcStDomNodeList::operator=(const BcStDomNodeList&) noexcept = default;
