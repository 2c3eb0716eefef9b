#include "datafile/guid_index.h"

#include "base/text.h"

#include <kestrix/base.h>

#include <algorithm>

namespace kestrix::detail {

namespace {
const char* const kGuidAttr = "fil_guid";
}  // namespace

void GuidIndex::Build() {
    built_ = true;
    byGuid_.reserve(parent_.CountChildren(childName_.c_str()));
    std::wstring guid;
    parent_.ForEachChild(childName_.c_str(), [&](Element child) {
        guid = FromUtf8(child.Value(kGuidAttr));
        FoldCaseInPlace(guid);
        byGuid_.try_emplace(guid, child.Node().internal_object());
    });
}

const std::wstring& GuidIndex::Folded(const std::wstring& guid) {
    probe_.assign(guid);
    FoldCaseInPlace(probe_);
    return probe_;
}

Element GuidIndex::Find(const std::wstring& guid) {
    if (!built_) Build();
    auto it = byGuid_.find(Folded(guid));
    return it == byGuid_.end() ? Element() : Element(*parent_.Doc(), pugi::xml_node(it->second));
}

void GuidIndex::Added(const std::wstring& guid, Element child) {
    if (!built_) return;  // the first Find will see it
    byGuid_.try_emplace(Folded(guid), child.Node().internal_object());
}

void GuidIndex::Replaced(const std::wstring& guid, Element child, Element fresh) {
    if (!built_) return;
    auto it = byGuid_.find(Folded(guid));
    if (it == byGuid_.end() || it->second != child.Node().internal_object()) return;
    if (fresh) {
        it->second = fresh.Node().internal_object();
    } else {
        // The next child with this GUID, if any, becomes the first: rebuild.
        byGuid_.clear();
        built_ = false;
    }
}

GuidIndex& GuidIndexes::Of(Element parent, const char* childName) {
    for (Entry& e : entries_)
        if (e.parent == parent && e.childName == childName) return *e.index;
    entries_.push_back({parent, childName, std::make_unique<GuidIndex>(parent, childName)});
    return *entries_.back().index;
}

void GuidIndexes::Forget(Element parent) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.parent == parent; }),
                   entries_.end());
}

}  // namespace kestrix::detail
