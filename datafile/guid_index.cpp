#include "datafile/guid_index.h"

#include "base/text.h"

#include <kestrix/base.h>

#include <algorithm>

namespace kestrix::detail {

namespace {

const char* const kGuidAttr = "fil_guid";

// Whether every unit of s is ASCII (then folding is lowering A to Z, unit by unit).
template <class Unit>
bool AllAscii(std::basic_string_view<Unit> s) {
    for (Unit u : s)
        if (static_cast<std::uint32_t>(u) >= 0x80) return false;
    return true;
}

template <class Unit>
void LowerAscii(std::basic_string_view<Unit> s, std::string& out) {
    out.resize(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = static_cast<char>(s[i]);
        out[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    }
}

// The key of a GUID: the UTF-8 form of FoldCase(guid). A GUID that is no valid Unicode (only
// a look-up can be given one) gets a key no stored GUID has.
void KeyOf(std::wstring_view guid, std::wstring& scratch, std::string& out) {
    if (AllAscii(guid)) return LowerAscii(guid, out);
    scratch.assign(guid);
    FoldCaseInPlace(scratch);
    if (EncodeUtf8(scratch, out, [](std::uint32_t) { return true; }) != EncodeFault::kNone) out.assign(1, '\xFF');
}

void KeyOf(std::string_view stored, std::wstring& scratch, std::string& out) {
    if (AllAscii(stored)) return LowerAscii(stored, out);
    KeyOf(FromUtf8(stored), scratch, out);
}

}  // namespace

void GuidIndex::Build() {
    built_ = true;
    byGuid_.reserve(parent_.CountChildren(childName_.c_str()));
    std::string key;
    parent_.ForEachChild(childName_.c_str(), [&](Element child) {
        KeyOf(std::string_view(child.Value(kGuidAttr)), scratch_, key);
        byGuid_.try_emplace(key, child.Node().internal_object());
    });
}

const std::string& GuidIndex::Folded(const std::wstring& guid) {
    KeyOf(std::wstring_view(guid), scratch_, probe_);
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
