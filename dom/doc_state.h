// The state behind the document wrapper and its node handles.
//
// pugixml has no detached nodes, so created, removed and replaced nodes live under a
// hidden holder element of the same document (moving a node is cheap and keeps it in
// one document). Every live handle and node list is linked into its document, so that
// holder content nothing refers to any more can be freed from time to time.
#pragma once

#include <kestrix/xml.h>

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

namespace kestrix::detail {

class ListState {
public:
    ListState(std::shared_ptr<DocState> doc, std::vector<pugi::xml_node_struct*> nodes);
    ~ListState();
    ListState(const ListState&) = delete;
    ListState& operator=(const ListState&) = delete;

    std::shared_ptr<DocState> doc;
    std::vector<pugi::xml_node_struct*> nodes;
    ListState* prev = nullptr;
    ListState* next = nullptr;
};

class DocState {
public:
    DocState();
    ~DocState();
    DocState(const DocState&) = delete;
    DocState& operator=(const DocState&) = delete;

    std::string text;           // the loaded file as UTF-8, which doc was parsed in; outlives doc
    pugi::xml_document doc;
    std::string url;            // UTF-8 path the document was loaded from
    std::string pendingBackup;  // an unreadable file whose bytes go beside it before it is replaced
    BcStXmlParseError lastError;

    // The hidden holder element (made on first use).
    pugi::xml_node Holder();
    bool IsHolder(pugi::xml_node n) const { return holder_ && n == holder_; }
    // True when n is the holder or lies under it.
    bool IsDetached(pugi::xml_node n) const;
    // Puts n (in the tree or already detached) under the holder.
    void Detach(pugi::xml_node n);
    // Called after a node was created under the holder.
    void Created();
    // Frees holder content that no handle or list refers to.
    void Sweep();

    // Document children a path or a save may see (all but the holder).
    template <class F>
    void ForEachVisibleChild(F&& f) const {
        for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling())
            if (!IsHolder(c)) f(c);
    }

    // ----- how deep elements nest -----
    // At least the depth of the most deeply nested element of the tree a save prints (the
    // root at 1), or -1 when unknown; so that a save walks the whole tree for its depth only
    // when it does not know the tree to be shallow. A load knows the depth of what it loaded;
    // the element layer's additions keep the bound; any other change that may nest deeper
    // makes it unknown (ShapeUnknown).
    int DepthBound() const { return depthBound_; }
    void KnowDepth(int depth) {
        depthBound_ = depth;
        ForgetDepths();
    }
    void ShapeUnknown() { KnowDepth(-1); }
    // After child was added under parent by the element layer: keeps the bound.
    void Added(pugi::xml_node parent, pugi::xml_node child);
    // Forgets where the last added element stands (a node that moves or is freed may no
    // longer be where it tells).
    void ForgetDepths() { pathDepth_ = 0; }

    // The attribute a look-up by index found last, so that reading an element's attributes
    // one index after the other walks them once instead of once per index. Appending
    // attributes keeps it right; Sweep, which frees nodes, forgets it.
    struct AttributeCursor {
        pugi::xml_node_struct* node = nullptr;
        int index = 0;
        pugi::xml_attribute_struct* attribute = nullptr;
    };
    AttributeCursor attributeCursor;

    // UTF-8 forms of the name and the text a setter or look-up is given, reused from call
    // to call so that building a document does not allocate for each of them.
    std::string nameBuffer;
    std::string textBuffer;

    // Live anchors.
    BcStDomNodeRef* handles = nullptr;
    ListState* lists = nullptr;
    std::size_t listNodes = 0;
    std::size_t handleCount = 0;

private:
    void MaybeSweep();
    // Elements are added one after the other under the last added one or under one of its
    // ancestors: the path from the root down to the last added element tells their depth
    // without a walk up to the root. path_[d] is the element at depth d, for d from 1 to
    // pathDepth_ (0 when the path is not known). Deeper than it holds, the bound is unknown:
    // a save walks such a tree anyway.
    static constexpr int kDepthKept = 32;
    int depthBound_ = -1;
    int pathDepth_ = 0;
    pugi::xml_node_struct* path_[kDepthKept + 1] = {};

    pugi::xml_node holder_;
    std::size_t holderTop_ = 0;      // children of the holder
    std::size_t sweepAt_ = 64;       // sweep when holderTop_ reaches this
};

// Converts between handles and pugixml nodes.
struct Access {
    static pugi::xml_node Node(const BcStDomNodeRef& r) {
        return pugi::xml_node(static_cast<pugi::xml_node_struct*>(r.node_));
    }
    static const std::shared_ptr<DocState>& Doc(const BcStDomNodeRef& r) { return r.doc_; }
    static BcStDomNodeRef Make(const std::shared_ptr<DocState>& doc, pugi::xml_node n);
    static BcStDomNodeList MakeList(const std::shared_ptr<DocState>& doc, std::vector<pugi::xml_node_struct*> nodes);
    static const std::shared_ptr<DocState>& Doc(const BcStDomXmlDocument& d) { return d.doc_; }
    static std::shared_ptr<DocState>& Doc(BcStDomXmlDocument& d) { return d.doc_; }
};

}  // namespace kestrix::detail
