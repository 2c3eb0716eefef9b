// The drawings' sections by GUID.
//
// A drawing's sections (its TKTC, its list elements, its file element) are found by their
// "fil_guid" among the children of one parent. Scanning the children for each of n drawings
// costs n squared over a folio write; an index maps them on first use and is kept current as
// the operation appends and replaces them.
#pragma once

#include "dom/element.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrix::detail {

// Children named childName of one parent by their "fil_guid" ignoring case; the first of
// duplicates wins.
class GuidIndex {
public:
    GuidIndex(Element parent, const char* childName) : parent_(parent), childName_(childName) {}
    // The first child whose GUID equals guid ignoring case, or nothing.
    Element Find(const std::wstring& guid);
    // Records a child just appended under the parent with this GUID (kept only if it is the first).
    void Added(const std::wstring& guid, Element child);
    // Records that child (which had this GUID) left the tree, replaced by fresh (nothing when
    // it was only removed).
    void Replaced(const std::wstring& guid, Element child, Element fresh);

private:
    void Build();
    // The key of guid (its case-folded UTF-8 form), in a buffer kept from look-up to look-up.
    const std::string& Folded(const std::wstring& guid);

    Element parent_;
    std::string childName_;
    bool built_ = false;
    std::unordered_map<std::string, pugi::xml_node_struct*> byGuid_;
    std::string probe_;
    std::wstring scratch_;
};

// The indexes of one operation, one per parent and child name, made on first request.
class GuidIndexes {
public:
    GuidIndex& Of(Element parent, const char* childName);
    // Drops the indexes of parent, which left the tree.
    void Forget(Element parent);

private:
    struct Entry {
        Element parent;
        std::string childName;
        std::unique_ptr<GuidIndex> index;
    };
    std::vector<Entry> entries_;
};

}  // namespace kestrix::detail
