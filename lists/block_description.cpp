// BcStDlTable: the block-description table. Its "BlockDesc" lives in a small file of its
// own, under whatever document element that file has; its rows are only ever exported.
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

void BcStDlTable::Init(const std::wstring& path) { filePath = path; }

int BcStDlTable::WriteDataToFile() {
    using namespace kestrix::detail;
    if (!StartFileCall(filePath)) return 0;
    return WriteDataFile(filePath, FileMust::kBeXmlOrNew, [this](DataFileSession& session) {
        DataDocument& d = session.Document();
        // Missing or unreadable: a new file. The document keeps an unreadable file's bytes beside
        // it when the save below replaces it.
        Element root = session.Loaded() ? d.Root() : d.NewRoot("TtInfo");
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
    Element root = session.Document().Root();
    if (!root || std::string_view(root.Name()) != "TtInfo")
        return kestrix::detail::RefuseNotDataFile(filePath, "its root is not TtInfo");
    kestrix::detail::Element element = root.Child(kDlTable);
    if (!element) return kestrix::detail::RefuseNotDataFile(filePath, "no DlTable under its root");
    blockDesc = element.Get(kBlockDescAttr);
    return 1;
}

int BcStDlTable::ConvertValuesToTable(BcNuvoC3& table) { return rows.ConvertValuesToTable(table, 0); }
