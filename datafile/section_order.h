// The drawings' sections of one kind under one parent (the file elements, the TKTCs, the list
// elements), brought in line with the drawings of a folio write in place: what no drawing has
// goes, what is missing is made where it belongs, the rest stays where it is.
#pragma once

#include "datafile/data_document.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kestrix::detail {

// GUIDs compared ignoring case.
class GuidSet {
public:
    // Adds guid; false when it was there already.
    bool Add(const std::wstring& guid);
    // Adds a key (GuidKeyOf).
    void AddKey(const std::string& key) { keys_.insert(key); }
    // Whether a stored GUID (UTF-8) is one of the set.
    bool HasStored(std::string_view stored, std::string& scratch) const;
    // Whether a key (GuidKeyOf) is one of the set.
    bool HasKey(const std::string& key) const { return keys_.count(key) != 0; }

private:
    std::unordered_set<std::string> keys_;
    std::string scratch_;
};

// One drawing's section in the order a write wants them.
struct WantedSection {
    const std::wstring* guid;  // not empty
    bool create;               // made when missing
};

// Puts the children found (each a child of parent named childName, or nothing) in found's
// order among themselves, in place: one that stands before the one before it moves right
// after it; nothing else moves, so children already in order cost a comparison. For each i
// whose found[i] is nothing and create[i] is set, a new, empty element named childName is
// made right after the one before it (the first before every other found one, or last) and
// stored in found[i]. Every other child of parent stays where it is. The same element found
// twice is placed where it is first named.
void PlaceInOrder(Element parent, const char* childName, std::vector<Element>& found, const std::vector<bool>& create);

// Makes the missing section wanted[i]: fresh is its new, empty element, already in its place.
using MakeSection = std::function<void(Element fresh, std::size_t i)>;

// Brings parent's children named childName in line with a write:
// - a child whose "fil_guid" is not empty and in no drawing of keep is removed (a drawing that
//   left the folio keeps nothing); a later child of one drawing's GUID, which no read takes,
//   stays as it is;
// - the sections of wanted stand in wanted's order among themselves: one out of order moves
//   right after the one before it; a missing one whose create is set is made by make right
//   after the one before it (the first before every other wanted one, or last);
// - every other child (one without GUID, a comment, another program's element) stays where it
//   is, and so does every section already in order: an unchanged folio moves nothing.
// Answers whether a child was removed.
bool ArrangeSections(DataDocument& d, Element parent, const char* childName, const std::vector<WantedSection>& wanted,
                     const GuidSet& keep, const MakeSection& make);

}  // namespace kestrix::detail
