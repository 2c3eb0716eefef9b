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
#include <vector>

namespace kestrix::detail {

// Children named childName of one parent by their "fil_guid" ignoring case; the first of
// duplicates wins.
class GuidIndex {
public:
    GuidIndex(Element parent, const char* childName) : parent_(parent), childName_(childName) {}
    // The first child whose GUID equals guid ignoring case, or nothing.
    Element Find(const std::wstring& guid);
    // Records a child just appended under the parent with this GUID as its "fil_guid" (kept
    // only if it is the first).
    void Added(const std::wstring& guid, Element child);
    // Records that child (which has this GUID) is about to leave the tree, replaced by fresh
    // (nothing when it is only removed); child must still be there.
    void Replaced(const std::wstring& guid, Element child, Element fresh);
    // Forgets every child; the next Find maps them again (after many children left at once).
    void Reset() {
        built_ = false;
        slots_.clear();
    }

private:
    // One child in an open-addressing table: the hash of its key and the child. A folio write
    // keeps four of these tables over all drawings; they hold no copy of any GUID, and a hash
    // that matches is confirmed against the child's own GUID.
    struct Slot {
        std::size_t hash = 0;
        pugi::xml_node_struct* node = nullptr;
    };

    void Build();
    // The key of guid (its case-folded UTF-8 form) into probe_.
    void Probe(const std::wstring& guid);
    // The slot that holds probe_'s key, or the empty slot where it would go.
    Slot& Locate(std::size_t hash);
    // Stores child under probe_'s key unless a child has that key already.
    void Insert(std::size_t hash, pugi::xml_node_struct* child);

    Element parent_;
    std::string childName_;
    bool built_ = false;
    std::vector<Slot> slots_;  // a power of two long, at most half full
    std::size_t used_ = 0;
    std::string probe_, candidate_;
    std::wstring scratch_;
};

// The key a GUID is compared by ignoring case (its case-folded UTF-8 form), from a stored
// UTF-8 GUID or a host's wide one; two GUIDs are equal ignoring case exactly when their keys are.
void GuidKeyOf(std::string_view stored, std::string& out);
void GuidKeyOf(std::wstring_view guid, std::string& out);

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
