// BcStDlTable: the block-description table. Its "BlockDesc" lives under the document element
// of a small file of its own (or of the folio's data file); its rows are only ever exported.
#include <kestrix/lists.h>

#include "datafile/data_document.h"

namespace {

const char* const kDlTable = "DlTable";
const char* const kBlockDescAttr = "BlockDesc";

}  // namespace

BcStDlTable::BcStDlTable() = default;
BcStDlTable::BcStDlTable(const BcStDlTable& other) = default;
BcStDlTable& BcStDlTable::operator=(const BcStDlTable& other) = default;
BcStDlTable::BcStDlTable(BcStDlTable&& other) noexcept = default;
BcStDlTable& BcStDlTable::operator=(BcStDlTable&& other) noexcept = default;
BcStDlTable::~BcStDlTable() = default;

void BcStDlTable::Init(const std::wstring& path) {
    filePath = path;
    inDataFile_ = false;
}

int BcStDlTable::WriteDataToFile() {
    using namespace kestrix::detail;
    if (!StartFileCall(filePath)) return 0;
    // The folio's table lives in its data file: a write there must leave a file the folio's
    // own write and read take.
    return WriteDataFile(filePath, inDataFile_ ? FileMust::kBeDataFileOrNew : FileMust::kBeXmlOrNew,
                         [this](DataFileSession& session) {
                             DataDocument& d = session.Document();
                             // Missing or unreadable: a new file. The document keeps an unreadable
                             // file's bytes beside it when the save below replaces it.
                             Element root = session.Loaded() || inDataFile_ ? d.Root() : d.NewRoot("TtInfo");
                             if (!root) return 0;
                             root.ReplaceOrAppend(kDlTable).Set(kBlockDescAttr, blockDesc);
                             return d.Save(filePath);
                         });
}

int BcStDlTable::GetDataFromFile() {
    using namespace kestrix::detail;
    if (!StartFileCall(filePath)) return 0;
    DataFileSession session(filePath, DataFileLock::Mode::kShared, FileMust::kBeXml);
    if (!session.Open()) return 0;
    // The write puts the table under whatever root the file has, and so the read finds it.
    Element root = session.Document().Root();
    if (!root) return kestrix::detail::RefuseNotDataFile(filePath, "no document element");
    kestrix::detail::Element element = root.Child(kDlTable);
    if (!element) return kestrix::detail::RefuseNotDataFile(filePath, "no DlTable under its root");
    blockDesc = element.Get(kBlockDescAttr);
    return 1;
}

int BcStDlTable::ConvertValuesToTable(BcNuvoC3& table) { return rows.ConvertValuesToTable(table, 0); }
