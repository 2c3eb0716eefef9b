// Lookups that one operation on an open data document makes again and again.
//
// Sections are found by a key attribute (a drawing's "fil_guid") among the children of
// one parent. Scanning the children for each of n drawings costs n squared over a folio
// write; a SectionContext builds a map of those children on first use and keeps it
// current as the operation appends keyed children.
#pragma once

#include <kestrix/xml.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrix::detail {

// Children named childName of one parent, by their keyAttr ignoring letter case;
// the first of duplicates wins.
class ChildIndex {
public:
    ChildIndex(const BcStDomNodeRef& parent, std::wstring childName, std::wstring keyAttr);
    // The first child whose key equals key ignoring case, or none.
    BcStDomNodeRef Find(const std::wstring& key);
    // Records a child just appended under the parent with this key (kept only if it is the first).
    void Added(const std::wstring& key, const BcStDomNodeRef& child);
    // Records that child (which had this key) was put out of the tree, replaced by newChild
    // (none when it was only removed).
    void Replaced(const std::wstring& key, const BcStDomNodeRef& child, const BcStDomNodeRef& newChild);

private:
    void build();
    // FoldCase(key), in a buffer kept from look-up to look-up.
    const std::wstring& Folded(const std::wstring& key);

    BcStDomNodeRef parent_;
    std::wstring childName_;
    std::wstring keyAttr_;
    bool built_ = false;
    std::unordered_map<std::wstring, BcStDomNodeRef> byKey_;
    std::wstring probe_;
};

// The indexes of one operation. Without a context (nullptr) callers scan.
class SectionContext {
public:
    // The index of parent's children named childName by keyAttr, made on first request.
    ChildIndex& Index(const BcStDomNodeRef& parent, const std::wstring& childName, const std::wstring& keyAttr);

private:
    struct Entry {
        BcStDomNodeRef parent;
        std::wstring childName;
        std::wstring keyAttr;
        std::unique_ptr<ChildIndex> index;
    };
    std::vector<Entry> entries_;
};

// The first child named childName of parent whose keyAttr equals key ignoring case,
// through ctx's index when ctx is given, else by a scan. None when there is none.
BcStDomNodeRef FindChildByKey(SectionContext* ctx, const BcStDomXmlNode& parent, const std::wstring& childName,
                              const std::wstring& keyAttr, const std::wstring& key);

}  // namespace kestrix::detail
