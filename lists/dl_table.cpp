// The block-description table: its "BlockDesc" lives in a small file of its own, under
// whatever document element that file has; its rows are only ever exported.
#include <kestrix/lists.h>

#include "xml/envelope.h"

namespace {

const std::wstring kDlTable = L"DlTable";
const std::wstring kBlockDescAttr = L"BlockDesc";

}  // namespace

BcStDlTable::BcStDlTable() = default;
BcStDlTable::BcStDlTable(const BcStDlTable& other) = default;
BcStDlTable& BcStDlTable::operator=(const BcStDlTable& other) = default;
BcStDlTable::BcStDlTable(BcStDlTable&& other) noexcept = default;
BcStDlTable& BcStDlTable::operator=(BcStDlTable&& other) noexcept = default;
BcStDlTable::~BcStDlTable() = default;

void BcStDlTable::Init(const std::wstring& path) { filePath = path; }

int BcStDlTable::WriteDataToFile() {
    if (filePath.empty()) return 0;
    kestrix::detail::DataDocumentLock lock(filePath, kestrix::detail::DataFileLock::Mode::kExclusive, true);
    if (!lock.Held()) return 0;
    BcStDomXmlDocument doc;
    if (!doc.Load(filePath)) {
        // Missing or unreadable: a new file. The document keeps an unreadable file's bytes
        // beside it when the save below replaces it.
        doc.AppendChild(doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\""));
        BcStDomNodeRef root = doc.CreateElement(L"TtInfo");
        if (root.IsNull()) return 0;
        doc.AppendChild(root);
    }
    BcStDomXmlNode root(doc.GetDocumentElement(), 1);
    if (!root.IsValid()) return 0;
    BcStDomXmlNode element;
    if (!kestrix::detail::ReplaceOrAppendChild(element, doc, root, kDlTable)) return 0;
    element.SetAttribute(kBlockDescAttr, blockDesc);
    return doc.Save(filePath);
}

int BcStDlTable::GetDataFromFile() {
    if (filePath.empty()) return 0;
    kestrix::detail::DataDocumentLock lock(filePath, kestrix::detail::DataFileLock::Mode::kShared, false);
    if (!lock.Held()) return 0;
    BcStDomXmlDocument doc;
    if (!doc.Load(filePath)) return 0;
    BcStDomXmlNode element(doc.SelectSingleNode(L"TtInfo/DlTable"), 1);
    if (!element.IsValid()) return 0;
    blockDesc = element.GetAttribute(kBlockDescAttr);
    return 1;
}

int BcStDlTable::ConvertValuesToTable(BcNuvoC3& table) { return rows.ConvertValuesToTable(table, 0); }
