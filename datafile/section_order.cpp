// The drawings' sections of one kind, brought in line with a folio write.
#include "datafile/section_order.h"

#include <climits>
#include <unordered_map>
#include <unordered_set>

namespace kestrix::detail {

bool GuidSet::Add(const std::wstring& guid) {
    GuidKeyOf(std::wstring_view(guid), scratch_);
    return keys_.insert(scratch_).second;
}

bool GuidSet::HasStored(std::string_view stored, std::string& scratch) const {
    GuidKeyOf(stored, scratch);
    return keys_.count(scratch) != 0;
}

void PlaceInOrder(Element parent, const char* childName, std::vector<Element>& found, const std::vector<bool>& create) {
    // Mostly the children already stand in order: one walk tells, and then nothing moves.
    {
        std::size_t j = 0;
        auto skipEmpty = [&] {
            while (j < found.size() && !found[j]) ++j;
        };
        skipEmpty();
        bool inOrder = true;
        parent.ForEachChild(childName, [&](Element c) {
            if (!inOrder || j == found.size() || !(c == found[j])) return;
            ++j;
            skipEmpty();
        });
        inOrder = j == found.size();
        if (inOrder) {
            Element previous, first;
            for (Element e : found)
                if (e && !first) first = e;
            for (std::size_t i = 0; i < found.size(); ++i) {
                if (!found[i] && create[i])
                    found[i] = previous ? parent.InsertAfter(previous, childName)
                                        : first ? parent.InsertBefore(first, childName) : parent.Append(childName);
                if (found[i]) previous = found[i];
            }
            return;
        }
    }
    // Where each child stands now.
    std::unordered_map<pugi::xml_node_struct*, long long> place;
    long long at = 0;
    parent.ForEachChild(childName, [&](Element c) { place[c.Node().internal_object()] = at++; });
    Element first;
    long long firstAt = LLONG_MAX;
    for (Element e : found) {
        if (!e) continue;
        const long long eAt = place[e.Node().internal_object()];
        if (eAt < firstAt) {
            first = e;
            firstAt = eAt;
        }
    }
    // Walks found keeping previousAt the place of the last one that did not move: everything
    // placed since stands right after it, and whatever stood after it still does.
    Element previous;
    long long previousAt = -1;
    std::unordered_set<pugi::xml_node_struct*> placed;
    for (std::size_t i = 0; i < found.size(); ++i) {
        Element& e = found[i];
        if (!e) {
            if (!create[i]) continue;
            e = previous ? parent.InsertAfter(previous, childName)
                         : first ? parent.InsertBefore(first, childName) : parent.Append(childName);
        } else {
            if (!placed.insert(e.Node().internal_object()).second) continue;
            const long long eAt = place[e.Node().internal_object()];
            if (eAt > previousAt)
                previousAt = eAt;
            else
                parent.MoveAfter(previous, e);
        }
        previous = e;
    }
}

bool ArrangeSections(DataDocument& d, Element parent, const char* childName, const std::vector<WantedSection>& wanted,
                     const GuidSet& keep, const MakeSection& make) {
    GuidIndex& index = d.Index(parent, childName);
    std::vector<Element> found(wanted.size());
    auto find = [&] {
        for (std::size_t i = 0; i < wanted.size(); ++i) found[i] = index.Find(*wanted[i].guid);
    };
    find();
    // Sections of drawings no longer in the folio. (A later copy of one drawing's section, which
    // no read takes, stays as it was.) Mostly there are none: every child with a GUID is then
    // the section of a wanted drawing.
    std::size_t withGuid = 0;
    parent.ForEachChild(childName, [&](Element c) {
        if (*c.Value("fil_guid")) ++withGuid;
    });
    std::vector<Element> gone;
    std::unordered_set<pugi::xml_node_struct*> there;
    for (Element e : found)
        if (e) there.insert(e.Node().internal_object());
    if (there.size() != withGuid) {
        std::string key;
        parent.ForEachChild(childName, [&](Element c) {
            const char* guid = c.Value("fil_guid");
            if (*guid && !keep.HasStored(guid, key)) gone.push_back(c);
        });
    }
    if (!gone.empty()) {
        for (Element c : gone) parent.Remove(c);
        index.Reset();
        find();
    }

    std::vector<bool> create(wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) create[i] = !found[i] && wanted[i].create;
    PlaceInOrder(parent, childName, found, create);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!create[i]) continue;
        make(found[i], i);
        index.Added(*wanted[i].guid, found[i]);
    }
    return !gone.empty();
}

}  // namespace kestrix::detail
