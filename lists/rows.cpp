// BcStRowData, BcStRowDataS: rows and row sets, one element per row, the identifiers first,
// then one attribute per translated column; and the export of the rows to the sibling
// library's table.
#include <kestrix/lists.h>

#include "lists/sections.h"
#include "datafile/section_order.h"
#include "module/module.h"
#include "base/errors.h"
#include "base/text.h"
#include "dom/names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

const std::wstring kItemGuidAttr = L"itm_guid";
const std::wstring kPbsGuidAttr = L"pbs_guid";

// Whether a column's attribute name is a prefixed one or a namespace declaration, which rows
// keep for other programs.
bool ForeignName(const std::wstring& name) { return name.find(L':') != std::wstring::npos || name == L"xmlns"; }

}  // namespace

using kestrix::EqualsNoCase;
using kestrix::detail::Element;
using kestrix::detail::nameTransReadKey;
using kestrix::detail::nameTransWriteKey;

BcStRowData::BcStRowData() = default;
BcStRowData::BcStRowData(const BcStRowData& other) = default;
BcStRowData& BcStRowData::operator=(const BcStRowData& other) = default;
BcStRowData::BcStRowData(BcStRowData&& other) noexcept = default;
BcStRowData& BcStRowData::operator=(BcStRowData&& other) noexcept = default;
BcStRowData::~BcStRowData() = default;

namespace {

// The attribute names of rows, each checked and turned into UTF-8 the first time a row
// has a value under it, so that a write of many rows does it once per name, in the order the
// setters would meet them: per column its name, then its value.
class RowNames {
public:
    // Rows named elementName (an XML name); names (already translated) follow the two
    // identifiers, and an empty one is a column left out.
    RowNames(const char* elementName, const BcStStringArray& names) : elementName_(elementName), names_(names) {
        utf8_.resize(static_cast<std::size_t>(names.GetSize()) + 2);
        utf8_[0] = "itm_guid";
        utf8_[1] = "pbs_guid";
        checked_.assign(utf8_.size(), false);
        checked_[0] = checked_[1] = true;
    }
    const char* Element() const { return elementName_; }
    std::size_t Count() const { return utf8_.size(); }
    // The name of value i (0 and 1 the identifiers), nullptr for a column left out.
    const char* Name(std::size_t i) {
        if (!checked_[i]) {
            const std::wstring& name = names_[static_cast<int>(i - 2)];
            if (!name.empty()) kestrix::detail::CheckedNameInto(name, "attribute name", utf8_[i]);
            checked_[i] = true;
        }
        return utf8_[i].empty() ? nullptr : utf8_[i].c_str();
    }

private:
    const char* elementName_;
    const BcStStringArray& names_;
    std::vector<std::string> utf8_;
    std::vector<bool> checked_;
};

// Refuses, before anything is written, attribute names under which a value of a row would be
// lost or read back in another column: two columns of one attribute name, a column named as a
// row identifier (ignoring case, as reading matches them) or as another program's attribute
// (prefixed, or "xmlns"), and, when the host's column names
// are given, a value under an empty column name. Only the first used columns count (the
// values the rows have). A named column that the translation leaves out stays left out.
void CheckColumns(const BcStStringArray& names, const BcStStringArray* columnNames, int used) {
    auto refuse = [](int i, const char* why) {
        kestrix::detail::RaiseXmlError(BcStXmlError::kInvalidArgument, "column " + std::to_string(i + 1) + why);
    };
    used = std::min(used, names.GetSize());
    // A list has a few columns and a folio thousands of lists: the earlier names are looked
    // through one by one, and only a long list of columns gets a set.
    constexpr int kFewColumns = 32;
    std::unordered_set<std::wstring_view> seen;
    auto earlier = [&](int i) {
        const std::wstring& name = names[i];
        if (used > kFewColumns) return !seen.insert(name).second;
        for (int j = 0; j < i; ++j)
            if (names[j] == name) return true;
        return false;
    };
    for (int i = 0; i < used; ++i) {
        const std::wstring& name = names[i];
        if (name.empty()) {
            if (columnNames && (*columnNames)[i].empty()) refuse(i, " has no name: its values would be lost");
            continue;
        }
        if (EqualsNoCase(name, kItemGuidAttr) || EqualsNoCase(name, kPbsGuidAttr)) refuse(i, " is named as a row identifier");
        if (ForeignName(name)) refuse(i, " is named as a prefixed attribute or a namespace declaration");
        if (earlier(i)) refuse(i, " has the attribute name of an earlier column");
    }
}

// Fills a new row element: the identifiers, then its values under the columns' names.
void FillRow(RowNames& names, const BcStRowData& row, Element e) {
    e.Add(names.Name(0), row.itemGuid).Add(names.Name(1), row.pbsGuid);
    const std::size_t count = std::min(names.Count(), static_cast<std::size_t>(row.values.GetSize()) + 2);
    for (std::size_t i = 2; i < count; ++i)
        if (const char* name = names.Name(i)) e.Add(name, row.values[static_cast<int>(i - 2)]);
}

// Appends row as the last child of parent. A raise leaves parent as it was.
void AppendRow(RowNames& names, const BcStRowData& row, Element parent) {
    // A value and its column's name are checked as they are added, so the element goes in first.
    Element e = parent.Append(names.Element());
    try {
        FillRow(names, row, e);
    } catch (...) {
        parent.Remove(e);
        throw;
    }
}

// A row element's name from the host: an XML name, else (as when its path look-up found no
// list) the invalid-pointer error.
std::string RowElementName(const std::wstring& elementName) {
    if (!kestrix::detail::IsXmlName(elementName)) kestrix::detail::RaiseInvalidPointer("node list length");
    return kestrix::ToUtf8(elementName);
}

}  // namespace

int BcStRowData::WriteDataToFile(const BcStStringArray& names, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                                 const std::wstring& elementName) const {
    if (!parent.IsValid() || !doc.IsValid() || elementName.empty()) return 0;
    CheckColumns(names, nullptr, values.GetSize());
    const std::string name = kestrix::detail::CheckedName(elementName, "element name");
    RowNames rowNames(name.c_str(), names);
    AppendRow(rowNames, *this, kestrix::detail::HostParent(doc, parent));
    return 1;
}

namespace {

// Whether a stored attribute name equals id (an ASCII name, as wide) ignoring case, without
// making the wide name. A character that folds to an ASCII one takes one to three bytes, so
// most column names are told apart by their length.
bool NameIs(const char* name, const std::wstring& id) {
    const std::size_t bytes = std::strlen(name);
    if (bytes < id.size() || bytes > 3 * id.size()) return false;
    return kestrix::detail::Utf8EqualsNoCase(std::string_view(name, bytes), id);
}

// Which row identifier a stored attribute name is (ignoring case): 1 "itm_guid", 2 "pbs_guid",
// 0 none. Every row element has many more columns than identifiers, and this runs for each of
// its attributes, so a name is told by its first byte where it can: no character beyond ASCII
// folds to "i" or "p" (only U+017F and U+212A fold into ASCII at all, to "s" and "k").
// A prefixed attribute and a namespace declaration ("xmlns", "xmlns:*") are another
// program's (kForeign): they are neither read as columns nor written over.
enum Identifier { kColumn, kItemGuid, kPbsGuid, kForeign };
// The whole name's test, for the few that start as an identifier does (kept out of line, so
// that the first byte's test is inlined into every walk).
[[gnu::noinline]] Identifier IdentifierStartingAsOne(const char* name, unsigned char first) {
    using kestrix::detail::SameZeroEnded;
    if (first == 'i' && (SameZeroEnded(name, "itm_guid") || NameIs(name, kItemGuidAttr))) return kItemGuid;
    if (first == 'p' && (SameZeroEnded(name, "pbs_guid") || NameIs(name, kPbsGuidAttr))) return kPbsGuid;
    return kColumn;
}
inline Identifier IdentifierOf(const char* name) {
    if (std::strchr(name, ':')) return kForeign;
    const unsigned char first = static_cast<unsigned char>(name[0]) | 0x20;
    if (first == 'i' || first == 'p') return IdentifierStartingAsOne(name, first);
    return first == 'x' && kestrix::detail::SameZeroEnded(name, "xmlns") ? kForeign : kColumn;
}


// Writes row into a row element that is there, in place: each identifier under the name it is
// stored under (one it lacks is put first when it has a value), the cells under their columns'
// names. When the element holds the same columns in the same order, only values that differ
// change; otherwise its cells are written anew in the row's order. An identifier or column the
// element lacks whose value is empty is not added, so that an unchanged row stays as it was.
struct UpdateScratch {
    struct Cell {
        const char* name;
        int value;
    };
    std::vector<const char*> columns;
    std::vector<Cell> cells;
};

void UpdateRow(RowNames& names, const BcStRowData& row, Element e, UpdateScratch& s) {
    const char* itemName = nullptr;
    const char* pbsName = nullptr;
    s.columns.clear();
    bool spelledTwice = false;  // an identifier under a second name too
    bool foreign = false;       // another program's attribute among them
    e.ForEachAttribute([&](const char* name, const char*) {
        switch (IdentifierOf(name)) {
            case kItemGuid: spelledTwice = spelledTwice || itemName; if (!itemName) itemName = name; break;
            case kPbsGuid: spelledTwice = spelledTwice || pbsName; if (!pbsName) pbsName = name; break;
            case kColumn: s.columns.push_back(name); break;
            case kForeign: foreign = true; break;
        }
    });
    auto stored = [&](const char* name) {
        for (const char* c : s.columns)
            if (kestrix::detail::SameZeroEnded(c, name)) return true;
        return false;
    };
    s.cells.clear();
    const std::size_t count = std::min(names.Count(), static_cast<std::size_t>(row.values.GetSize()) + 2);
    for (std::size_t i = 2; i < count; ++i) {
        const char* name = names.Name(i);
        if (!name) continue;
        const int v = static_cast<int>(i - 2);
        if (row.values[v].empty() && !stored(name)) continue;
        s.cells.push_back({name, v});
    }
    bool same = s.cells.size() == s.columns.size();
    for (std::size_t k = 0; same && k < s.cells.size(); ++k) same = kestrix::detail::SameZeroEnded(s.columns[k], s.cells[k].name);
    if (same) {
        // One walk: the identifiers under their stored names, the k-th cell into the k-th column.
        std::size_t k = 0;
        e.UpdateAttributes([&](const char* name) -> const std::wstring* {
            if (name == itemName) return &row.itemGuid;
            if (name == pbsName) return &row.pbsGuid;
            // A second spelling of an identifier, another program's attribute: left as they are.
            if ((spelledTwice || foreign) && IdentifierOf(name) != kColumn) return nullptr;
            return &row.values[s.cells[k++].value];
        });
    } else {
        if (itemName) e.Set(itemName, row.itemGuid);
        if (pbsName) e.Set(pbsName, row.pbsGuid);
        e.RemoveAttributesIf([](const char* name) { return IdentifierOf(name) == kColumn; });
        for (const UpdateScratch::Cell& c : s.cells) e.Add(c.name, row.values[c.value]);
    }
    if (!pbsName && !row.pbsGuid.empty()) e.SetOrPrepend(names.Name(1), row.pbsGuid);
    if (!itemName && !row.itemGuid.empty()) e.SetOrPrepend(names.Name(0), row.itemGuid);
}

// An attribute as the document holds it: name and value in UTF-8, valid while it is.
struct StoredAttribute {
    const char* name;
    const char* value;
};

void StoredAttributes(Element row, std::vector<StoredAttribute>& out) {
    out.clear();
    row.ForEachAttribute([&](const char* name, const char* value) { out.push_back({name, value}); });
}

// A column name through the translation in the direction key selects. Without an installed
// translation the call gives the built-in one's result: that is taken directly, without
// copying the call's four arguments, as a folio names thousands of columns each way.
std::wstring TranslateColumnName(const std::wstring& key, const std::wstring& name, const std::wstring& name2,
                                 const std::wstring& context) {
    if (!BcNuvoC4::HasTranslation()) return BcNuvoC4::DefaultTranslation(key, name);
    return BcNuvoC4::DRK(key, name, name2, context);
}

// A column's stored name as the rows' names give it: through the translation, the name given
// twice.
void AddColumnName(BcStStringArray& names, const char* stored, const std::wstring& context) {
    const std::wstring name = kestrix::FromUtf8(stored);
    names.Add(TranslateColumnName(nameTransReadKey, name, name, context));
}

// The single-row read. With names, every column's attribute name goes through the
// translation and is appended to names; without, no name is translated (for a caller that
// throws the names away and has no installed translation to call: the built-in one has no
// effect but its result). The attributes are read as the document holds them, so that no
// name becomes a wide string unless it is translated.
// A row set's read (inSet) takes a row of fewer than two attributes too, so that a row holding
// only its item identifier, or only one cell, keeps it through a read and a write.
int ReadRow(BcStRowData& r, BcStStringArray* names, const std::wstring& context, Element row,
            std::vector<StoredAttribute>& attributes, std::vector<const char*>* columnNames = nullptr,
            bool inSet = false) {
    if (!row) return 0;
    StoredAttributes(row, attributes);
    const int count = static_cast<int>(attributes.size());
    if (count < 2 && !inSet) return 0;
    // Room for every attribute at once, cut to the columns read.
    r.values.RemoveAll();
    r.values.SetSize(count);
    int columns = 0;
    try {
        for (const StoredAttribute& a : attributes) {
            const Identifier id = IdentifierOf(a.name);
            if (id == kItemGuid) {
                r.itemGuid = kestrix::FromUtf8(a.value);
            } else if (id == kPbsGuid) {
                r.pbsGuid = kestrix::FromUtf8(a.value);
            } else if (id == kColumn) {
                r.values[columns] = kestrix::FromUtf8(a.value);
                ++columns;
                if (columnNames) columnNames->push_back(a.name);
                if (names) AddColumnName(*names, a.name, context);
            }
        }
    } catch (...) {
        r.values.SetSize(columns);
        throw;
    }
    r.values.SetSize(columns);
    return 1;
}

// The stored names of the columns whose values a row read took (its identifiers left out).
void ColumnNamesOf(const std::vector<StoredAttribute>& attributes, int columns, std::vector<const char*>& out) {
    out.clear();
    for (const StoredAttribute& a : attributes) {
        if (static_cast<int>(out.size()) == columns) break;
        if (IdentifierOf(a.name) != kColumn) continue;
        out.push_back(a.name);
    }
}

// Whether part names the leading columns of whole, in order.
bool LeadsOff(const std::vector<const char*>& part, const std::vector<const char*>& whole) {
    if (part.size() > whole.size()) return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (!kestrix::detail::SameZeroEnded(part[i], whole[i])) return false;
    return true;
}

// Rows that do not share one list of columns (other programs write such lists): every stored
// name becomes a column, in the order it first appears, and each row's values move under their
// own names (empty where a row lacks a column), so that no cell is read, or written back,
// under another column's name.
void PlaceByName(BcStRowDataS& rows, const std::vector<Element>& elements, const std::wstring& context,
                 std::vector<StoredAttribute>& attributes) {
    std::vector<const char*> order, own;
    std::unordered_map<std::string_view, int> index;
    for (int r = 0; r < rows.GetSize(); ++r) {
        StoredAttributes(elements[static_cast<std::size_t>(r)], attributes);
        BcStStringArray& values = rows[r].values;
        ColumnNamesOf(attributes, values.GetSize(), own);
        BcStStringArray placed;
        for (std::size_t j = 0; j < own.size(); ++j) {
            auto [it, added] = index.emplace(own[j], static_cast<int>(order.size()));
            if (added) order.push_back(own[j]);
            if (placed.GetSize() <= it->second) placed.SetSize(it->second + 1);
            placed[it->second] = std::move(values[static_cast<int>(j)]);
        }
        values = std::move(placed);
    }
    BcStStringArray names;
    for (const char* name : order) AddColumnName(names, name, context);
    rows.columnNames = std::move(names);
}

}  // namespace

int BcStRowData::GetDataFromFile(BcStStringArray& names, const std::wstring& context, BcStDomXmlDocument& doc,
                                 BcStDomXmlNode& row) {
    names.RemoveAll();
    if (!row.IsValid() || !doc.IsValid()) return 0;
    std::vector<StoredAttribute> attributes;
    return ReadRow(*this, &names, context, kestrix::detail::HostElement(row), attributes);
}

BcStRowDataS::BcStRowDataS() = default;
BcStRowDataS::BcStRowDataS(const BcStRowDataS& other) = default;
BcStRowDataS& BcStRowDataS::operator=(const BcStRowDataS& other) = default;
BcStRowDataS::BcStRowDataS(BcStRowDataS&& other) noexcept = default;
BcStRowDataS& BcStRowDataS::operator=(BcStRowDataS&& other) noexcept = default;
BcStRowDataS::~BcStRowDataS() = default;

int kestrix::detail::WriteRows(const BcStRowDataS& rows, const std::wstring& context, Element parent,
                               const char* elementName) {
    // Every name is translated before the document is touched, also when there are no rows.
    const BcStStringArray& columnNames = rows.columnNames;
    BcStStringArray names;
    names.SetSize(columnNames.GetSize());
    for (int i = 0; i < columnNames.GetSize(); ++i)
        names[i] = TranslateColumnName(nameTransWriteKey, columnNames[i], std::wstring(), context);
    int used = 0;
    for (const BcStRowData& row : rows) used = std::max(used, row.values.GetSize());
    CheckColumns(names, &columnNames, used);
    // One set of names for all rows, so that every name is checked once.
    RowNames rowNames(elementName, names);
    std::vector<Element> elements;
    parent.ForEachChild(elementName, [&](Element e) { elements.push_back(e); });
    const std::size_t n = static_cast<std::size_t>(rows.GetSize());
    for (std::size_t k = n; k < elements.size(); ++k) parent.Remove(elements[k]);
    elements.resize(n);
    std::vector<bool> fresh(n);
    for (std::size_t k = 0; k < n; ++k) fresh[k] = !elements[k];
    PlaceInOrder(parent, elementName, elements, fresh);
    std::size_t k = 0;
    UpdateScratch scratch;
    try {
        for (; k < n; ++k) {
            const BcStRowData& row = rows[static_cast<int>(k)];
            if (fresh[k])
                FillRow(rowNames, row, elements[k]);
            else
                UpdateRow(rowNames, row, elements[k], scratch);
        }
    } catch (...) {
        // The rows written before stay; new ones from the one that raised on are taken out.
        for (; k < n; ++k)
            if (fresh[k]) parent.Remove(elements[k]);
        throw;
    }
    return 1;
}

int BcStRowDataS::WriteDataToFile(const std::wstring& context, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                                  const std::wstring& elementName) const {
    if (!parent.IsValid() || !doc.IsValid() || elementName.empty()) return 0;
    const std::string name = kestrix::detail::CheckedName(elementName, "element name");
    return kestrix::detail::WriteRows(*this, context, kestrix::detail::HostParent(doc, parent), name.c_str());
}

int kestrix::detail::ReadRows(BcStRowDataS& rows, const std::wstring& context, Element parent, const char* elementName) {
    // Room for a list of usual length made at once, instead of growing each vector step by
    // step: a folio read has thousands of lists.
    constexpr std::size_t kUsualRows = 16, kUsualAttributes = 32;
    std::vector<Element> elements;
    elements.reserve(kUsualRows);
    parent.ForEachChild(elementName, [&](Element e) { elements.push_back(e); });
    const int count = static_cast<int>(elements.size());
    rows.RemoveAll();
    // Rows are read in place: a row has no cheap move, and a folio read has many.
    rows.SetSize(count);
    // The names the rows give are thrown away: without an installed translation to call
    // they are not made at all, which is most of a large read's time.
    BcStStringArray scratch;
    BcStStringArray* names = BcNuvoC4::HasTranslation() ? &scratch : nullptr;
    // Column names the host has not given are taken from the row with the most columns:
    // rows written here each hold a leading part of one list of columns.
    const bool fillNames = rows.columnNames.IsEmpty();
    int longest = -1, longestColumns = 0;
    BcStStringArray longestNames;
    std::vector<StoredAttribute> attributes;
    attributes.reserve(kUsualAttributes);
    // The stored names of the longest row so far: while every row names a leading part of
    // them, the rows share one list of columns and keep their values where they are.
    std::vector<const char*> reference, own;
    reference.reserve(kUsualAttributes);
    own.reserve(kUsualAttributes);
    bool oneList = true;
    int done = 0;
    try {
        for (; done < count; ++done) {
            BcStRowData& row = rows.ElementAt(done);
            if (names) names->RemoveAll();
            own.clear();
            ReadRow(row, names, context, elements[static_cast<std::size_t>(done)], attributes,
                    fillNames && oneList ? &own : nullptr, true);
            if (fillNames && oneList) {
                oneList = own.size() <= reference.size() ? LeadsOff(own, reference) : LeadsOff(reference, own);
                if (own.size() > reference.size()) reference.swap(own);
            }
            if (fillNames && row.values.GetSize() > longestColumns) {
                longest = done;
                longestColumns = row.values.GetSize();
                if (names) longestNames = *names;
            }
        }
        if (!oneList) {
            PlaceByName(rows, elements, context, attributes);
            return 1;
        }
        if (longest >= 0 && !names) {
            // Only the names: the values of that row are read already. A row of one cell
            // names its column too.
            StoredAttributes(elements[static_cast<std::size_t>(longest)], attributes);
            for (const StoredAttribute& a : attributes)
                if (IdentifierOf(a.name) == kColumn) AddColumnName(longestNames, a.name, context);
        }
    } catch (...) {
        rows.SetSize(done);  // only the rows read before the failure, as when they were appended
        throw;
    }
    if (longest >= 0) rows.columnNames = std::move(longestNames);
    return 1;
}

int BcStRowDataS::GetDataFromFile(const std::wstring& context, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                                  const std::wstring& elementName) {
    if (!parent.IsValid() || !doc.IsValid() || elementName.empty()) return 0;
    const std::string name = RowElementName(elementName);  // raises before anything changes
    return kestrix::detail::ReadRows(*this, context, kestrix::detail::HostElement(parent), name.c_str());
}

int BcStRowDataS::ConvertValuesToTable(BcNuvoC3& table, int upward) {
    table.SCA();
    const int count = GetSize();
    BcStMessageBox(L"个数：" + kestrix::FormatInt(count));
    for (int i = 0; i < count; ++i) {
        if (upward != 0)
            table.CZR(ElementAt(i).values, 0);
        else
            table.JZR(ElementAt(i).values);
    }
    return table.QTLCD();
}
