// BcStTtInfo: the folio record: its element with properties, the data-file entry, and the
// write and read of the whole folio on one open data document.
#include "folio/sections.h"
#include "titleblock/sections.h"
#include "datafile/data_document.h"
#include "datafile/section_order.h"
#include "lists/sections.h"
#include "dom/names.h"
#include "datafile/property_list.h"
#include "fields/stored_value.h"

#include <kestrix/folio.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>
#include <cerrno>

namespace kestrix::detail {
namespace {

// How long FileChangedSinceRead waits for a writer before it reads the file as it stands.
constexpr int kChangeCheckWaitMs = 100;

// The folio's properties in writing order; the last, "ZtSel", is stored only when withZtSel is
// set, and the properties no field holds follow.
constexpr auto kFolioProperties = fields::FieldsStoredAs<BcStTtInfo>(fields::Storage::kProperty);
constexpr std::size_t kZtSel = kFolioProperties.size() - 1;
static_assert(std::string_view(kFolioProperties[kZtSel].name) == "ztSelText");
// The properties every write stores.
constexpr auto kAlwaysStored = kFolioProperties.first(kZtSel);

}  // namespace

namespace {

void WriteFolioParts(BcStTtInfo& f, DataDocument& d, const BcStStringArray& otherKeys,
                     const BcStStringArray& otherValues) {
    Element folio = d.Sgt().Child("folio");
    if (folio) {
        folio.Set("name", f.name);
        folio.Set("number", f.number);
    } else {
        folio = d.Sgt().Append("folio");
        folio.Add("name", f.name).Add("number", f.number);
    }
    BcStStringArray keys = fields::StoredKeys(kAlwaysStored);
    BcStStringArray values = fields::StoredTexts(kAlwaysStored, f);
    // What a read gives for a key that is not there (the fields of a new folio).
    static const BcStStringArray kUnstored = fields::StoredTexts(kAlwaysStored, BcStTtInfo());
    if (f.withZtSel) {
        f.ztSelText.clear();
        BcStFtInfo* first = nullptr;
        if (f.files.FindByNumber(first, f.number + L"-1")) f.ztSelText = ZtSelText(first->tkData.ztSel);
        keys.Add(kFolioProperties[kZtSel].key);
        values.Add(f.ztSelText);
    }
    keys.Append(otherKeys);
    values.Append(otherValues);
    NamingPropertyFaults(keys, values, [&] {
        return f.withZtSel ? UpdatePropertyList(folio, keys, values, {}, &kUnstored)
                           : UpdatePropertyList(folio, keys, values, {kFolioProperties[kZtSel].key}, &kUnstored);
    });
}

}  // namespace

void WriteFolioElement(BcStTtInfo& f, DataDocument& d, const BcStStringArray& otherKeys,
                       const BcStStringArray& otherValues) {
    // A refused text names the folio as well as its field.
    try {
        WriteFolioParts(f, d, otherKeys, otherValues);
    } catch (const BcStXmlError& x) {
        if (x.code() != BcStXmlError::kInvalidArgument) throw;
        throw BcStXmlError(x.code(), "folio " + ToUtf8Lossy(f.number) + ": " + x.what());
    }
}

namespace {

// The folio's GUID is stored only as that of its data-file entry: the file element whose local
// path is number-0.xml, or else the first whose local path holds "-0.xml". Kept when there is none.
void TakeDataFileGuid(BcStTtInfo& f, Element folio) {
    const std::wstring own = f.number + L"-0.xml";
    std::wstring guid;
    bool found = false, exact = false;
    folio.Child("files").ForEachChild("file", [&](Element file) {
        if (exact) return;
        std::wstring localPath = file.Get("localpath");
        if (localPath.find(L"-0.xml") == std::wstring::npos) return;
        exact = localPath == own;
        if (!found || exact) guid = file.Get("fil_guid");
        found = true;
    });
    if (found) f.fileGuid = guid;
}

// The file elements under every folio/files of sgt, as a path look-up of them counts them.
std::size_t FileCount(Element sgt) {
    std::size_t n = 0;
    sgt.ForEachChild("folio", [&](Element folio) {
        folio.ForEachChild("files", [&](Element files) { n += files.CountChildren("file"); });
    });
    return n;
}

}  // namespace

namespace {

// The folio's own part as its write replaces it: the folio element's attributes and properties.
std::uint64_t FolioPartHash(Element folio) {
    return folio ? folio.AttributesHash() * 31 + folio.Child("properties").ContentHash() : 0;
}

// The drawings the file holds, by the GUIDs of their file elements, title blocks and lists.
std::vector<std::string> DrawingKeys(Element sgt) {
    std::vector<std::string> keys;
    std::string key;
    auto take = [&](Element e) {
        const char* guid = e.Value("fil_guid");
        if (!*guid) return;
        GuidKeyOf(std::string_view(guid), key);
        keys.push_back(key);
    };
    sgt.ForEachChild("folio", [&](Element folio) {
        folio.ForEachChild("files", [&](Element files) { files.ForEachChild("file", take); });
    });
    sgt.Child("TKTCS").ForEachChild("TKTC", take);
    Element lists = sgt.Child("LISTS");
    for (const ListTexts* kind : {&kEquipmentListTexts, &kMaterialListTexts})
        lists.Child(kind->container).ForEachChild(kind->listElement, take);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// Whether the folio's own part is as it saw it: the same folio element, and no drawing another
// writer added (that the folio neither read nor holds) or removed (that the folio still holds).
bool FolioAsSeen(BcStTtInfo& f, DataDocument& d) {
    const PartSeen& seen = RecordAccess::Seen(f);
    if (!seen.known) return true;
    if (!d.StillAsSeen(seen, FolioPartHash(d.Sgt().Child("folio")))) return false;
    GuidSet held;
    for (const BcStFtInfo& e : f.files)
        if (!e.fileGuid.empty()) held.Add(e.fileGuid);
    if (!f.fileGuid.empty()) held.Add(f.fileGuid);
    const std::vector<std::string>& before = RecordAccess::SeenDrawings(f);
    const std::vector<std::string> now = DrawingKeys(d.Sgt());
    for (const std::string& k : now)
        if (!std::binary_search(before.begin(), before.end(), k) && !held.HasKey(k)) {
            d.MarkStale("a drawing was added to the file since the folio was read");
            return false;
        }
    for (const std::string& k : before)
        if (!std::binary_search(now.begin(), now.end(), k) && held.HasKey(k)) {
            d.MarkStale("a drawing the folio holds was removed from the file since it was read");
            return false;
        }
    return true;
}

// The drawings (GUID keys, sorted) the folio holds: its entries' and its data-file entry's.
std::vector<std::string> HeldDrawings(const BcStTtInfo& f) {
    std::vector<std::string> keys;
    std::string key;
    auto take = [&](const std::wstring& guid) {
        if (guid.empty()) return;
        GuidKeyOf(std::wstring_view(guid), key);
        keys.push_back(key);
    };
    for (const BcStFtInfo& e : f.files) take(e.fileGuid);
    take(f.fileGuid);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

}  // namespace

GuidSet UnseenDrawings(BcStTtInfo& f, Element sgt) {
    const std::vector<std::string>& seen = RecordAccess::SeenDrawings(f);
    GuidSet unseen;
    for (const std::string& k : DrawingKeys(sgt))
        if (!std::binary_search(seen.begin(), seen.end(), k)) unseen.AddKey(k);
    return unseen;
}

void HeldDrawing(BcStTtInfo& f, const std::wstring& guid) {
    if (RecordAccess::Seen(f).known || guid.empty()) return;
    std::string key;
    GuidKeyOf(std::wstring_view(guid), key);
    std::vector<std::string>& seen = RecordAccess::SeenDrawings(f);
    auto at = std::lower_bound(seen.begin(), seen.end(), key);
    if (at == seen.end() || *at != key) seen.insert(at, key);
}

namespace {

// After the folio's read or write: what it has seen of its own part.
void SawFolio(BcStTtInfo& f, Element sgt) {
    RecordAccess::Seen(f) = {true, FolioPartHash(sgt.Child("folio"))};
    RecordAccess::SeenDrawings(f) = DrawingKeys(sgt);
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
        RecordAccess::Seen(*this) = {};
        RecordAccess::SeenDrawings(*this).clear();
        otherKeys_.RemoveAll();
        otherValues_.RemoveAll();
    }
    dataFilePath = path;
    nameTransContext = context;
    files.Init(dataFilePath, nameTransContext);
    dlTable.Init(dataFilePath);
    dlTable.inDataFile_ = true;
}

// The whole write runs on one document and saves once: the file then holds either the old
// folio or the new one, and a failure half-way (an exception) leaves it as it was.
int BcStTtInfo::WriteDataToFile() {
    if (!StartFileCall(dataFilePath)) return 0;
    // Made again on the file as it is now when a program that takes no lock replaced it meanwhile.
    return WriteDataFile(dataFilePath, FileMust::kBeDataFileOrNew, [this](DataFileSession& session) {
        DataDocument& d = session.Document();
        const DataDocumentLock& lock = session.Lock();
        // A folio read before someone changed its part of the file would undo that change.
        if (!FolioAsSeen(*this, d)) return 0;
        WriteFolioElement(*this, d, otherKeys_, otherValues_);
        FillDataFileEntry(*this);
        files.Init(dataFilePath, nameTransContext);
        // Drawings the folio never saw are someone else's: only those it read (or wrote) and then
        // dropped leave the file. A folio never read so keeps everything the file holds.
        // (A read folio has refused above any such drawing it does not hold.)
        const GuidSet unseen = RecordAccess::Seen(*this).known ? GuidSet() : UnseenDrawings(*this, d.Sgt());
        if (RebuildFolioSections(files, d, unseen)) WriteEntries(files, d);
        // Drawings kept as they were (another program's, without GUID) count as well: a folio the
        // read would refuse is not written.
        if (FileCount(d.Sgt()) > static_cast<std::size_t>(kestrix::kMaxFolioEntries))
            return RefuseTooManyDrawings(dataFilePath);
        Element sgt = d.Sgt();
        if (RecordAccess::Seen(*this).known)
            d.AfterSave([this, sgt] { SawFolio(*this, sgt); });
        else
            d.AfterSave([this] { RecordAccess::SeenDrawings(*this) = HeldDrawings(*this); });
        if (!d.Save(dataFilePath)) return 0;  // 1 only when the folio is on disk, never when stale
        if (readStamp_.known) readStamp_ = {true, lock.Version().size, lock.Version().hash};
        return 1;
    });
}

int BcStTtInfo::GetDataFromFile() {
    if (!StartFileCall(dataFilePath)) return 0;
    DataFileSession session(dataFilePath, DataFileLock::Mode::kShared, FileMust::kBeDataFile);
    if (!session.Open()) return 0;
    DataDocument& d = session.Document();
    const DataDocumentLock& lock = session.Lock();
    if (FileCount(d.Sgt()) > static_cast<std::size_t>(kestrix::kMaxFolioEntries))
        return RefuseTooManyDrawings(dataFilePath);
    Element folio = d.Sgt().Child("folio");
    if (!folio) return RefuseNoFolio(dataFilePath);
    name = folio.Get("name");
    number = folio.Get("number");
    Element properties = folio.Child("properties");
    if (!properties) return RefuseNoFolio(dataFilePath, "the folio element has no properties");
    bool hasZtSel = false;
    otherKeys_.RemoveAll();
    otherValues_.RemoveAll();
    std::size_t next = 0;
    ForEachProperty(folio, [&](const char* key, const char* value) {
        const std::size_t at =
            FindStoredKey(key, kFolioProperties.size(), [](std::size_t i) { return kFolioProperties[i].key; }, next);
        if (at == kZtSel) {
            // Given back, so that the next write stores it again.
            hasZtSel = true;
            withZtSel = 1;
        }
        if (at < kFolioProperties.size()) {
            kestrix::fields::ReadStored(kFolioProperties[at], *this, kestrix::FromUtf8(value));
            return;
        }
        // Another program's property: kept, so that writing the folio back stores it again.
        otherKeys_.Add(kestrix::FromUtf8(key));
        otherValues_.Add(kestrix::FromUtf8(value));
    });
    TakeDataFileGuid(*this, folio);
    files.Init(dataFilePath, nameTransContext);
    ReadEntriesSection(files, d);
    // A first drawing without a title block keeps its frame category nowhere but in "ZtSel".
    BcStFtInfo* first = nullptr;
    if (hasZtSel && files.FindByNumber(first, number + L"-1") && !first->withTitleBlock)
        ZtSelCode(ztSelText, first->tkData.ztSel);
    readStamp_ = {lock.Version().known, lock.Version().size, lock.Version().hash};
    SawFolio(*this, d.Sgt());
    return 1;
}

int BcStTtInfo::FileChangedSinceRead() const {
    ClearFailure();
    if (!readStamp_.known) return 0;
    // A writer is waited for only a moment: saves put a whole new file under the name, so the
    // file can be read as it stands while another process holds it.
    DataFileSession session(dataFilePath, DataFileLock::Mode::kShared, FileMust::kBeLocked,
                            std::min(LockWaitMilliseconds(), kChangeCheckWaitMs));
    const DataDocumentLock& lock = session.Lock();
    const std::string file = lock.File().empty() ? DataDocumentLock::LockPath(dataFilePath) : lock.File();
    std::string bytes;
    int err = 0;
    if (!ReadWholeFile(file, bytes, err)) {
        if (err == ENOENT || err == ENOTDIR) return 1;  // gone since the read
        SetSystemFailure(DataDocumentLock::LockPath(dataFilePath), err, false);
        return -1;
    }
    if (SameOrOwnChanges(file, {true, readStamp_.size, readStamp_.hash}, VersionOf(bytes))) {
        ClearFailure();  // the lock that was not had does not matter
        return 0;
    }
    // Other bytes while a writer holds the file may be an in-place save half done.
    return lock.Held() ? 1 : -1;
}
