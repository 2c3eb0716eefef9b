// The folio record: its element with properties, the data-file entry, and the write and
// read of the whole folio on one open data document.
#include "folio/sections.h"
#include "titleblock/sections.h"
#include "xml/envelope.h"

#include <kestrix/folio.h>

namespace kestrix::detail {
namespace {

struct FolioProperty {
    const wchar_t* key;
    std::wstring BcStTtInfo::*field;
};
// Writing order; "ZtSel" follows when withZtSel is set, then the properties no field holds.
const FolioProperty kFolioProperties[] = {
    {L"dDocType", &BcStTtInfo::docType},
    {L"xPBSCode", &BcStTtInfo::pbsCode},
    {L"xPBSName", &BcStTtInfo::pbsName},
    {L"cuxFolioDesignSpecCode", &BcStTtInfo::designSpecCode},
    {L"cuxFolioDesignSpecName", &BcStTtInfo::designSpecName},
    {L"cuxFolioAuthorNo", &BcStTtInfo::authorNo},
    {L"cuxFolioAuthor", &BcStTtInfo::author},
    {L"cuxEFolioAuthor", &BcStTtInfo::authorEn},
    {L"cuxFolioDesignerNo", &BcStTtInfo::designerNo},
    {L"cuxFolioDesigner", &BcStTtInfo::designer},
    {L"cuxEFolioDesigner", &BcStTtInfo::designerEn},
    {L"cuxFirstApproverNo", &BcStTtInfo::firstApproverNo},
    {L"cuxFirstApprover", &BcStTtInfo::firstApprover},
    {L"cuxEFirstApprover", &BcStTtInfo::firstApproverEn},
    {L"cuxSecondApproverNo", &BcStTtInfo::secondApproverNo},
    {L"cuxSecondApprover", &BcStTtInfo::secondApprover},
    {L"cuxESecondApprover", &BcStTtInfo::secondApproverEn},
    {L"cuxThirdApproverNo", &BcStTtInfo::thirdApproverNo},
    {L"cuxThirdApprover", &BcStTtInfo::thirdApprover},
    {L"cuxEThirdApprover", &BcStTtInfo::thirdApproverEn},
    {L"cuxFolioDesignDeptCode", &BcStTtInfo::designDeptCode},
    {L"cuxFolioDesignDept", &BcStTtInfo::designDept},
    {L"xProjectNumber", &BcStTtInfo::projectNumber},
    {L"xProjectName", &BcStTtInfo::projectName},
    {L"xCuxIsForeign", &BcStTtInfo::isForeign},
    {L"CustomName", &BcStTtInfo::customName},
};

}  // namespace

int WriteFolioElement(BcStTtInfo& f, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, const BcStStringArray& otherKeys,
                      const BcStStringArray& otherValues) {
    BcStDomXmlNode folio;
    if (!ReplaceOrAppendChild(folio, doc, sgt, L"folio")) return 0;
    folio.SetAttribute(L"name", f.name);
    folio.SetAttribute(L"number", f.number);
    BcStStringArray keys, values;
    for (const FolioProperty& p : kFolioProperties) {
        keys.Add(p.key);
        values.Add(f.*p.field);
    }
    if (f.withZtSel) {
        f.ztSelText.clear();
        BcStFtInfo* first = nullptr;
        if (f.files.FindByNumber(first, f.number + L"-1")) f.ztSelText = ZtSelText(first->tkData.ztSel);
        keys.Add(L"ZtSel");
        values.Add(f.ztSelText);
    }
    keys.Append(otherKeys);
    values.Append(otherValues);
    WritePropertyList(doc, folio, keys, values);
    return 1;
}

namespace {

// The folio's GUID is stored only as that of its data-file entry: the file element whose local
// path is number-0.xml, or else the first whose local path holds "-0.xml". Kept when there is none.
void TakeDataFileGuid(BcStTtInfo& f, const BcStDomXmlNode& folio) {
    BcStDomXmlNode files(folio.SelectSingleNode(L"files"), 1);
    BcStDomNodeList list = files.SelectNodes(L"file");
    if (list.IsNull()) return;
    const std::wstring own = f.number + L"-0.xml";
    std::wstring guid;
    bool found = false;
    for (int i = 0; i < list.length(); ++i) {
        BcStDomXmlNode file(list.item(i), 1);
        std::wstring localPath = file.GetAttribute(L"localpath");
        if (localPath.find(L"-0.xml") == std::wstring::npos) continue;
        if (!found || localPath == own) guid = file.GetAttribute(L"fil_guid");
        found = true;
        if (localPath == own) break;
    }
    if (found) f.fileGuid = guid;
}

}  // namespace

void FillDataFileEntry(BcStTtInfo& f) {
    BcStFtInfo& d = f.files.dataFileEntry;
    d.withTitleBlock = 0;
    d.localPath = f.number + L"-0.xml";
    d.fileNumber = f.number + L"-0";
    d.fileGuid = f.fileGuid;
    d.docTitle = L"xml文件";
    d.drawAuthorNo = f.authorNo;
    d.drawAuthor = f.author;
    d.drawAuthorEn = f.authorEn;
    d.drawDesignerNo = f.designerNo;
    d.drawDesigner = f.designer;
    d.drawDesignerEn = f.designerEn;
    d.pieces = 0;
    d.a1Sheets = 0.0;
    d.revLabel = L"A";
    d.electronicFileName = f.number + L"-0.xml";
}

}  // namespace kestrix::detail

using namespace kestrix::detail;

BcStTtInfo::BcStTtInfo() = default;
BcStTtInfo::BcStTtInfo(const BcStTtInfo& other) = default;
BcStTtInfo& BcStTtInfo::operator=(const BcStTtInfo& other) = default;
BcStTtInfo::BcStTtInfo(BcStTtInfo&& other) noexcept = default;
BcStTtInfo& BcStTtInfo::operator=(BcStTtInfo&& other) noexcept = default;
BcStTtInfo::~BcStTtInfo() = default;

void BcStTtInfo::Init(const std::wstring& path, const std::wstring& context) {
    if (path != dataFilePath) {
        readStamp_ = {};
        otherKeys_.RemoveAll();
        otherValues_.RemoveAll();
    }
    dataFilePath = path;
    nameTransContext = context;
    files.Init(dataFilePath, nameTransContext);
    dlTable.Init(dataFilePath);
}

// The whole write runs on one document and saves once: the file then holds either the old
// folio or the new one, and a failure half-way (an exception) leaves it as it was.
int BcStTtInfo::WriteDataToFile() {
    if (dataFilePath.empty()) return 0;
    DataDocumentLock lock(dataFilePath, DataFileLock::Mode::kExclusive, true);
    if (!lock.Held()) return 0;
    BcStDomXmlDocument doc;
    BcStDomXmlNode sgt;
    if (!OpenDataDocument(doc, sgt, dataFilePath, L"", 1)) return 0;
    // A folio read before another process changed the file would undo that change.
    if (readStamp_.known &&
        !SameOrOwnChanges(lock.File(), {true, readStamp_.size, readStamp_.hash}, lock.Version()))
        return 0;
    if (!WriteFolioElement(*this, doc, sgt, otherKeys_, otherValues_)) return 0;
    FillDataFileEntry(*this);
    files.Init(dataFilePath, nameTransContext);
    SectionContext ctx;
    if (RebuildFolioSections(files, doc, sgt, &ctx)) WriteEntries(files, doc, sgt, &ctx);
    if (!doc.Save(dataFilePath)) return 0;  // 1 only when the folio is on disk
    if (readStamp_.known) readStamp_ = {true, lock.Version().size, lock.Version().hash};
    return 1;
}

int BcStTtInfo::GetDataFromFile() {
    if (dataFilePath.empty()) return 0;
    DataDocumentLock lock(dataFilePath, DataFileLock::Mode::kShared, false);
    if (!lock.Held()) return 0;
    BcStDomXmlDocument doc;
    BcStDomXmlNode sgt;
    if (!OpenDataDocument(doc, sgt, dataFilePath, L"", 0)) return 0;
    if (sgt.SelectNodes(L"folio/files/file").length() > kestrix::kMaxFolioEntries) return 0;
    BcStDomXmlNode folio(sgt.SelectSingleNode(L"folio"), 1);
    if (!folio.IsValid()) return 0;
    name = folio.GetAttribute(L"name");
    number = folio.GetAttribute(L"number");
    BcStDomXmlNode properties(folio.SelectSingleNode(L"properties"), 1);
    if (!properties.IsValid()) return 0;
    BcStDomNodeList list = properties.SelectNodes(L"property");
    bool hasZtSel = false;
    otherKeys_.RemoveAll();
    otherValues_.RemoveAll();
    for (int i = 0; i < list.length(); ++i) {
        BcStDomXmlNode property(list.item(i), 1);
        std::wstring key = property.GetAttribute(L"key");
        if (kestrix::EqualsNoCase(key, L"ZtSel")) {
            // Given back, so that the next write stores it again.
            hasZtSel = true;
            withZtSel = 1;
            ztSelText = property.GetAttribute(L"value");
            continue;
        }
        bool known = false;
        for (const FolioProperty& p : kFolioProperties) {
            if (kestrix::EqualsNoCase(key, p.key)) {
                this->*p.field = property.GetAttribute(L"value");
                known = true;
                break;
            }
        }
        if (!known) {
            // Another program's property: kept, so that writing the folio back stores it again.
            otherKeys_.Add(std::move(key));
            otherValues_.Add(property.GetAttribute(L"value"));
        }
    }
    TakeDataFileGuid(*this, folio);
    files.Init(dataFilePath, nameTransContext);
    SectionContext ctx;
    ReadEntriesSection(files, doc, sgt, &ctx);
    // A first drawing without a title block keeps its frame category nowhere but in "ZtSel".
    BcStFtInfo* first = nullptr;
    if (hasZtSel && files.FindByNumber(first, number + L"-1") && !first->withTitleBlock)
        ZtSelCode(ztSelText, first->tkData.ztSel);
    readStamp_ = {lock.Version().known, lock.Version().size, lock.Version().hash};
    return 1;
}

int BcStTtInfo::FileChangedSinceRead() const {
    if (!readStamp_.known) return 0;
    DataDocumentLock lock(dataFilePath, DataFileLock::Mode::kShared, false);
    if (!lock.Held()) return 1;  // a writer has held it for longer than the wait
    std::string bytes;
    int err = 0;
    if (!ReadWholeFile(lock.File(), bytes, err)) return 1;
    return SameOrOwnChanges(lock.File(), {true, readStamp_.size, readStamp_.hash}, VersionOf(bytes)) ? 0 : 1;
}
