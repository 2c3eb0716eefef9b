/*
 * Finds children by a key attribute ignoring case, through a map or by a scan. SectionContext
 * keeps one ChildIndex for each parent, child name and key attribute, and the index reads the tree
 * on its first Find. After that it relies on Added and Replaced to follow the tree, so code that
 * appends, swaps or removes keyed children must report it.
 */
#include "xml/section_context.h"

#include "xml/dom_state.h"
#include "xml/text.h"

namespace kestrix::detail {
ChildIndex::ChildIndex(const BcStDomNodeRef& parent, std::wstring childName, std::wstring keyAttr)
    : parent_(parent), childName_(std::move(childName)), keyAttr_(std::move(keyAttr)) {}

void ChildIndex::build() {
    // Set ahead of the early return, so a null list counts as an empty index and is not queried
    // again.
    built_ = true;
    BcStDomXmlNode parent(parent_, 1);
    BcStDomNodeList list = parent.SelectNodes(childName_);
    if (list.IsNull()) return;
    int n = list.length();
    byKey_.reserve(static_cast<std::size_t>(n));
    // The key attribute read from the parsed element, with its name converted once.
    const std::string keyName = ToUtf8(keyAttr_);
    for (int i = 0; i < n; ++i) {
        BcStDomNodeRef child = list.item(i);
        pugi::xml_attribute a = Access::Node(child).attribute(keyName.c_str());
        // A child without the attribute is filed under the empty key, like one whose value is
        // empty.
        std::wstring key = a ? FromUtf8(a.value()) : std::wstring();
        FoldCaseInPlace(key);
        // Children come in list order and try_emplace leaves an existing entry alone, which keeps
        // the first of duplicates.
        byKey_.try_emplace(std::move(key), std::move(child));
    }
}

const std::wstring& ChildIndex::Folded(const std::wstring& key) {
    // The result refers to probe_ and holds only until the next call.
    probe_.assign(key);
    FoldCaseInPlace(probe_);
    return probe_;
}

BcStDomNodeRef ChildIndex::Find(const std::wstring& key) {
    if (!built_) build();
    auto it = byKey_.find(Folded(key));
    return it == byKey_.end() ? BcStDomNodeRef() : it->second;
}

void ChildIndex::Added(const std::wstring& key, const BcStDomNodeRef& child) {
    if (!built_) return;  // the first Find will see it
    byKey_.try_emplace(FoldCase(key), child);
}

void ChildIndex::Replaced(const std::wstring& key, const BcStDomNodeRef& child, const BcStDomNodeRef& newChild) {
    if (!built_) return;
    auto it = byKey_.find(FoldCase(key));
    // A child that is not the indexed one is a later duplicate, so its going does not change what
    // Find returns.
    if (it == byKey_.end() || !(it->second == child)) return;
    if (!newChild.IsNull()) {
        // The entry stays under the old key, so newChild must carry that same key.
        it->second = newChild;
    } else {
        // The next child with this key, if any, becomes the first: rebuild.
        byKey_.clear();
        built_ = false;
    }
}

ChildIndex& SectionContext::Index(const BcStDomNodeRef& parent, const std::wstring& childName,
                                  const std::wstring& keyAttr) {
    for (Entry& e : entries_)
        if (e.parent == parent && e.childName == childName && e.keyAttr == keyAttr) return *e.index;
    // Each index is held by pointer, so references given out earlier stay good when entries_
    // grows.
    entries_.push_back({parent, childName, keyAttr, std::make_unique<ChildIndex>(parent, childName, keyAttr)});
    return *entries_.back().index;
}

BcStDomNodeRef FindChildByKey(SectionContext* ctx, const BcStDomXmlNode& parent, const std::wstring& childName,
                              const std::wstring& keyAttr, const std::wstring& key) {
    if (!parent.IsValid()) return {};
    if (ctx) return ctx->Index(parent.GetNode(), childName, keyAttr).Find(key);
    BcStDomNodeList list = parent.SelectNodes(childName);
    if (list.IsNull()) return {};
    int n = list.length();
    for (int i = 0; i < n; ++i) {
        BcStDomXmlNode child(list.item(i), 1);
        // Stops at the first match, the same child the index would keep among duplicates.
        if (EqualsNoCase(child.GetAttribute(keyAttr), key)) return child.GetNode();
    }
    return {};
}

}  // namespace kestrix::detail
