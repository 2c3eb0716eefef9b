// Rows and row sets: one element per row, the identifiers first, then one attribute per
// translated column; and the export of the rows to the sibling library's table.
#include <kestrix/lists.h>

#include "module/module.h"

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
BcStRowData::~BcStRowData() = default;

int BcStRowData::WriteDataToFile(const BcStStringArray& names, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                                 const std::wstring& elementName) const {
    if (!parent.IsValid() || !doc.IsValid() || elementName.empty()) return 0;
    BcStDomXmlNode row(doc.CreateElement(elementName), 1);
    if (!row.IsValid()) return 0;
    row.SetAttribute(kItemGuidAttr, itemGuid);
    row.SetAttribute(kPbsGuidAttr, pbsGuid);
    for (int i = 0; i < values.GetSize() && i < names.GetSize(); ++i) {
        if (names[i].empty()) continue;  // the translation left this column out
        row.SetAttribute(names[i], values[i]);
    }
    return parent.AppendChild(row.GetNode()).IsNull() ? 0 : 1;
}

int BcStRowData::GetDataFromFile(BcStStringArray& names, const std::wstring& context, BcStDomXmlDocument& doc,
                                 BcStDomXmlNode& row) {
    names.RemoveAll();
    if (!row.IsValid() || !doc.IsValid()) return 0;
    const int count = row.GetAttributeCount();
    if (count < 2) return 0;
    values.RemoveAll();
    for (int i = 0; i < count; ++i) {
        std::wstring name = row.GetAttributeName(i);
        if (EqualsNoCase(name, kItemGuidAttr)) {
            itemGuid = row.GetAttributeValue(i);
        } else if (EqualsNoCase(name, kPbsGuidAttr)) {
            pbsGuid = row.GetAttributeValue(i);
        } else {
            values.Add(row.GetAttributeValue(i));
            names.Add(BcNuvoC4::DRK(nameTransReadKey, name, name, context));
        }
    }
    return 1;
}

BcStRowDataS::BcStRowDataS() = default;
BcStRowDataS::BcStRowDataS(const BcStRowDataS& other) = default;
BcStRowDataS& BcStRowDataS::operator=(const BcStRowDataS& other) = default;
BcStRowDataS::~BcStRowDataS() = default;

int BcStRowDataS::WriteDataToFile(const std::wstring& context, BcStDomXmlDocument& doc, BcStDomXmlNode& parent,
                                  const std::wstring& elementName) const {
    if (!parent.IsValid() || !doc.IsValid() || elementName.empty()) return 0;
    // Every name is translated before the document is touched, also when there are no rows.
    BcStStringArray names;
    names.SetSize(columnNames.GetSize());
    for (int i = 0; i < columnNames.GetSize(); ++i)
        names[i] = BcNuvoC4::DRK(nameTransWriteKey, columnNames[i], std::wstring(), context);
    parent.RemoveNodes(elementName);
    for (const BcStRowData& row : *this) row.WriteDataToFile(names, doc, parent, elementName);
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
    BcStStringArray scratch;
    int done = 0;
    try {
        for (; done < count; ++done) {
            BcStDomXmlNode element(nodes.item(done), 1);
            ElementAt(done).GetDataFromFile(scratch, context, doc, element);
        }
    } catch (...) {
        SetSize(done);  // only the rows read before the failure, as when they were appended
        throw;
    }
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
