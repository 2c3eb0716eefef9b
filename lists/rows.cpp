// Rows and row sets: one element per row, the identifiers first, then one attribute per
// translated column; and the export of the rows to the sibling library's table.
#include <kestrix/lists.h>

#include "module/module.h"
#include "xml/errors.h"
#include "xml/row_writer.h"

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

}  // namespace

using kestrix::EqualsNoCase;
using kestrix::detail::nameTransReadKey;
using kestrix::detail::nameTransWriteKey;

BcStRowData::BcStRowData() = default;
BcStRowData::BcStRowData(const BcStRowData& other) = default;
BcStRowData& BcStRowData::operator=(const BcStRowData& other) = default;
BcStRowData::BcStRowData(BcStRowData&& other) noexcept = default;
BcStRowData& BcStRowData::operator=(BcStRowData&& other) noexcept = default;
BcStRowData::~BcStRowData() = default;

namespace {

// The writer of rows under these column names: the two identifiers first, then one
// attribute per translated column (an empty name is a column the translation left out).
kestrix::detail::RowWriter MakeRowWriter(const std::wstring& elementName, const BcStStringArray& names) {
    std::vector<std::wstring> attributes{kItemGuidAttr, kPbsGuidAttr};
    attributes.insert(attributes.end(), names.begin(), names.end());
    return kestrix::detail::RowWriter(elementName, std::move(attributes));
}

// Refuses, before anything is written, attribute names under which a value of a row would be
// lost or read back in another column: two columns of one attribute name, a column named as a
// row identifier (ignoring case, as reading matches them), and, when the host's column names
// are given, a value under an empty column name. Only the first used columns count (the
// values the rows have). A named column that the translation leaves out stays left out.
void CheckColumns(const BcStStringArray& names, const BcStStringArray* columnNames, int used) {
    using kestrix::detail::RaiseXmlError;
    used = std::min(used, names.GetSize());
    std::unordered_set<std::wstring_view> seen;
    for (int i = 0; i < used; ++i) {
        const std::wstring& name = names[i];
        const std::string column = "column " + std::to_string(i + 1);
        if (name.empty()) {
            if (columnNames && (*columnNames)[i].empty())
                RaiseXmlError(BcStXmlError::kInvalidArgument, column + " has no name: its values would be lost");
            continue;
        }
        if (EqualsNoCase(name, kItemGuidAttr) || EqualsNoCase(name, kPbsGuidAttr))
            RaiseXmlError(BcStXmlError::kInvalidArgument, column + " is named as a row identifier");
        if (!seen.insert(name).second)
            RaiseXmlError(BcStXmlError::kInvalidArgument, column + " has the attribute name of an earlier column");
    }
}

void AppendRow(kestrix::detail::RowWriter& writer, const BcStRowData& row, std::size_t columns,
               std::vector<const std::wstring*>& values, BcStDomXmlDocument& doc, BcStDomXmlNode& parent) {
    values.clear();
    values.push_back(&row.itemGuid);
    values.push_back(&row.pbsGuid);
    for (std::size_t i = 0; i < columns && i < static_cast<std::size_t>(row.values.GetSize()); ++i)
        values.push_back(&row.values[static_cast<int>(i)]);
    writer.Append(doc, parent, values);
}

}  // namespace

int BcStRowData::WriteDataToFile(const BcStStringArray& names, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                                 const std::wstring& elementName) const {
    if (!parent.IsValid() || !doc.IsValid() || elementName.empty()) return 0;
    CheckColumns(names, nullptr, values.GetSize());
    kestrix::detail::RowWriter writer = MakeRowWriter(elementName, names);
    std::vector<const std::wstring*> values;
    AppendRow(writer, *this, static_cast<std::size_t>(names.GetSize()), values, doc, parent);
    return 1;
}

namespace {

// Whether a stored attribute name equals id (lower-case ASCII, as wide) ignoring case, as
// EqualsNoCase on the wide name tells, without making the wide name: each character is
// folded as it is decoded (a few non-ASCII letters fold to ASCII ones), up to the first that
// differs. The document holds valid UTF-8 only (the load and every setter check it); a
// sequence this does not decode (four bytes, the rarer three-byte lead bytes) goes the wide way.
bool NameIs(const char* name, std::string_view id, const std::wstring& wide) {
    // A character that folds to an ASCII one takes one to three bytes (none beyond the basic
    // plane folds into it), so most column names are told apart by their length.
    const std::size_t bytes = std::strlen(name);
    if (bytes < id.size() || bytes > 3 * id.size()) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    std::size_t i = 0, k = 0;
    for (; p[i]; ++k) {
        std::uint32_t c = p[i];
        if (c < 0x80) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && (p[i + 1] & 0xC0) == 0x80) {
            c = ((c & 0x1F) << 6) | (p[i + 1] & 0x3F);
            i += 2;
        } else if (c >= 0xE1 && c <= 0xEC && (p[i + 1] & 0xC0) == 0x80 && (p[i + 2] & 0xC0) == 0x80) {
            // Three bytes, no overlong form or surrogate possible with these lead bytes.
            c = ((c & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F);
            i += 3;
        } else {
            return EqualsNoCase(kestrix::FromUtf8(name), wide);
        }
        if (k >= id.size() || kestrix::FoldCase(static_cast<wchar_t>(c)) != static_cast<wchar_t>(id[k])) return false;
    }
    return k == id.size();
}

// The single-row read. With names, every column's attribute name goes through the
// translation and is appended to names; without, no name is translated (for a caller that
// throws the names away and has no installed translation to call: the built-in one has no
// effect but its result). The attributes are read as the document holds them, so that no
// name becomes a wide string unless it is translated.
int ReadRow(BcStRowData& r, BcStStringArray* names, const std::wstring& context, BcStDomXmlDocument& doc,
            BcStDomXmlNode& row, std::vector<kestrix::detail::StoredAttribute>& attributes) {
    if (!row.IsValid() || !doc.IsValid()) return 0;
    kestrix::detail::StoredAttributes(row.GetNode(), attributes);
    const int count = static_cast<int>(attributes.size());
    if (count < 2) return 0;
    // Room for every attribute at once, cut to the columns read.
    r.values.RemoveAll();
    r.values.SetSize(count);
    int columns = 0;
    try {
        for (const kestrix::detail::StoredAttribute& a : attributes) {
            if (NameIs(a.name, "itm_guid", kItemGuidAttr)) {
                r.itemGuid = kestrix::FromUtf8(a.value);
            } else if (NameIs(a.name, "pbs_guid", kPbsGuidAttr)) {
                r.pbsGuid = kestrix::FromUtf8(a.value);
            } else {
                r.values[columns] = kestrix::FromUtf8(a.value);
                ++columns;
                if (!names) continue;
                std::wstring name = kestrix::FromUtf8(a.name);
                std::wstring original = name;  // the translation takes both by value
                names->Add(BcNuvoC4::DRK(nameTransReadKey, std::move(name), std::move(original), context));
            }
        }
    } catch (...) {
        r.values.SetSize(columns);
        throw;
    }
    r.values.SetSize(columns);
    return 1;
}

}  // namespace

namespace {

// The stored names of the columns whose values a row read took (its identifiers left out).
void ColumnNamesOf(const std::vector<kestrix::detail::StoredAttribute>& attributes, int columns,
                   std::vector<const char*>& out) {
    out.clear();
    for (const kestrix::detail::StoredAttribute& a : attributes) {
        if (static_cast<int>(out.size()) == columns) break;
        if (NameIs(a.name, "itm_guid", kItemGuidAttr) || NameIs(a.name, "pbs_guid", kPbsGuidAttr)) continue;
        out.push_back(a.name);
    }
}

// Whether part names the leading columns of whole, in order.
bool LeadsOff(const std::vector<const char*>& part, const std::vector<const char*>& whole) {
    if (part.size() > whole.size()) return false;
    for (std::size_t i = 0; i < part.size(); ++i)
        if (std::strcmp(part[i], whole[i]) != 0) return false;
    return true;
}

// Rows that do not share one list of columns (other programs write such lists): every stored
// name becomes a column, in the order it first appears, and each row's values move under their
// own names (empty where a row lacks a column), so that no cell is read, or written back,
// under another column's name.
void PlaceByName(BcStRowDataS& rows, BcStDomNodeList& nodes, const std::wstring& context,
                 std::vector<kestrix::detail::StoredAttribute>& attributes) {
    std::vector<const char*> order, own;
    std::unordered_map<std::string_view, int> index;
    for (int r = 0; r < rows.GetSize(); ++r) {
        BcStDomXmlNode element(nodes.item(r), 1);
        kestrix::detail::StoredAttributes(element.GetNode(), attributes);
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
    for (const char* name : order) {
        std::wstring wide = kestrix::FromUtf8(name);
        std::wstring original = wide;  // the translation takes both by value
        names.Add(BcNuvoC4::DRK(nameTransReadKey, std::move(wide), std::move(original), context));
    }
    rows.columnNames = std::move(names);
}

}  // namespace

int BcStRowData::GetDataFromFile(BcStStringArray& names, const std::wstring& context, BcStDomXmlDocument& doc,
                                 BcStDomXmlNode& row) {
    names.RemoveAll();
    std::vector<kestrix::detail::StoredAttribute> attributes;
    return ReadRow(*this, &names, context, doc, row, attributes);
}

BcStRowDataS::BcStRowDataS() = default;
BcStRowDataS::BcStRowDataS(const BcStRowDataS& other) = default;
BcStRowDataS& BcStRowDataS::operator=(const BcStRowDataS& other) = default;
BcStRowDataS::BcStRowDataS(BcStRowDataS&& other) noexcept = default;
BcStRowDataS& BcStRowDataS::operator=(BcStRowDataS&& other) noexcept = default;
BcStRowDataS::~BcStRowDataS() = default;

int BcStRowDataS::WriteDataToFile(const std::wstring& context, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                                  const std::wstring& elementName) const {
    if (!parent.IsValid() || !doc.IsValid() || elementName.empty()) return 0;
    // Every name is translated before the document is touched, also when there are no rows.
    BcStStringArray names;
    names.SetSize(columnNames.GetSize());
    for (int i = 0; i < columnNames.GetSize(); ++i)
        names[i] = BcNuvoC4::DRK(nameTransWriteKey, columnNames[i], std::wstring(), context);
    int used = 0;
    for (const BcStRowData& row : *this) used = std::max(used, row.values.GetSize());
    CheckColumns(names, &columnNames, used);
    parent.RemoveNodes(elementName);
    // One writer for all rows, so that every name is checked once.
    kestrix::detail::RowWriter writer = MakeRowWriter(elementName, names);
    std::vector<const std::wstring*> values;
    for (const BcStRowData& row : *this)
        AppendRow(writer, row, static_cast<std::size_t>(names.GetSize()), values, doc, parent);
    return 1;
}

int BcStRowDataS::GetDataFromFile(const std::wstring& context, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                                  const std::wstring& elementName) {
    if (!parent.IsValid() || !doc.IsValid() || elementName.empty()) return 0;
    BcStDomNodeList nodes = parent.SelectNodes(elementName);
    const int count = nodes.length();  // raises when there is no list, before anything changes
    RemoveAll();
    // Rows are read in place: a row has no cheap move, and a folio read has many.
    SetSize(count);
    // The names the rows give are thrown away: without an installed translation to call
    // they are not made at all, which is most of a large read's time.
    BcStStringArray scratch;
    BcStStringArray* names = BcNuvoC4::HasTranslation() ? &scratch : nullptr;
    // Column names the host has not given are taken from the row with the most columns:
    // rows written here each hold a leading part of one list of columns.
    const bool fillNames = columnNames.IsEmpty();
    int longest = -1, longestColumns = 0;
    BcStStringArray longestNames;
    std::vector<kestrix::detail::StoredAttribute> attributes;
    // The stored names of the longest row so far: while every row names a leading part of
    // them, the rows share one list of columns and keep their values where they are.
    std::vector<const char*> reference, own;
    bool oneList = true;
    int done = 0;
    try {
        for (; done < count; ++done) {
            BcStDomXmlNode element(nodes.item(done), 1);
            if (names) names->RemoveAll();
            ReadRow(ElementAt(done), names, context, doc, element, attributes);
            if (fillNames && oneList) {
                ColumnNamesOf(attributes, ElementAt(done).values.GetSize(), own);
                oneList = own.size() <= reference.size() ? LeadsOff(own, reference) : LeadsOff(reference, own);
                if (own.size() > reference.size()) reference.swap(own);
            }
            if (fillNames && ElementAt(done).values.GetSize() > longestColumns) {
                longest = done;
                longestColumns = ElementAt(done).values.GetSize();
                if (names) longestNames = *names;
            }
        }
        if (!oneList) {
            PlaceByName(*this, nodes, context, attributes);
            return 1;
        }
        if (longest >= 0 && !names) {
            BcStDomXmlNode element(nodes.item(longest), 1);
            BcStRowData row;
            ReadRow(row, &longestNames, context, doc, element, attributes);
        }
    } catch (...) {
        SetSize(done);  // only the rows read before the failure, as when they were appended
        throw;
    }
    if (longest >= 0) columnNames = longestNames;
    return 1;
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
