// BcStFtInfo: one drawing's entry of a folio: its file element under folio/files, its four
// per-drawing records, and the file-number rules.
#include "folio/sections.h"
#include "lists/sections.h"
#include "titleblock/sections.h"
#include "datafile/data_document.h"
#include "datafile/property_list.h"
#include "dom/names.h"
#include "fields/stored_value.h"

#include <kestrix/folio.h>

#include <algorithm>
#include <type_traits>
#include <utility>

namespace kestrix::detail {

// The entry's kept properties of other programs, for the read, the write and the copies.
struct EntryAccess {
    static BcStStringArray& OtherKeys(BcStFtInfo& e) { return e.otherKeys_; }
    static BcStStringArray& OtherValues(BcStFtInfo& e) { return e.otherValues_; }
    static const BcStStringArray& OtherKeys(const BcStFtInfo& e) { return e.otherKeys_; }
    static const BcStStringArray& OtherValues(const BcStFtInfo& e) { return e.otherValues_; }
};

namespace {

// The entry's properties, in writing order.
constexpr auto kEntryProperties = fields::FieldsStoredAs<BcStFtInfo>(fields::Storage::kProperty);

// A stored property (key and value as the document holds them) into the field of its key;
// false for a key no field has. next is where the search for the next key starts.
bool ApplyEntryProperty(BcStFtInfo& e, const char* key, const char* value, std::size_t& next) {
    const std::size_t at =
        FindStoredKey(key, kEntryProperties.size(), [](std::size_t i) { return kEntryProperties[i].key; }, next);
    if (at == kEntryProperties.size()) return false;
    fields::ReadStored(kEntryProperties[at], e, FromUtf8(value));
    return true;
}

bool HasKeys(const std::wstring& path, const std::wstring& title, const std::wstring& guid) {
    return !path.empty() && !title.empty() && !guid.empty();
}

// A record bound to another file than the entry's document writes itself, as it would alone.
template <class Record, class Section>
void WriteRecord(Record& record, const std::wstring& docPath, Section&& section, DataDocument& d) {
    if (record.dataFilePath != docPath) {
        record.WriteDataToFile();
        return;
    }
    if (section()) d.touched = true;
}

template <class Record, class Section>
void ReadRecord(Record& record, const std::wstring& docPath, Section&& section) {
    if (record.dataFilePath != docPath)
        record.GetDataFromFile();
    else
        section();
}

}  // namespace

namespace {

std::wstring WrittenIndex(const std::wstring& page) {
    std::size_t slash = page.rfind(L'/');
    return slash == std::wstring::npos ? page : page.substr(0, slash);
}

}  // namespace

// A page without index (a new entry's empty default, say) is a single sheet: sheet 1.
std::wstring PageIndex(const std::wstring& page) {
    std::wstring index = WrittenIndex(page);
    return index.empty() ? std::wstring(L"1") : index;
}

namespace {

// The records the entry's flags ask for.
void WriteEntryRecords(BcStFtInfo& e, DataDocument& d) {
    if (!e.withTitleBlock) return;
    const std::wstring& path = e.dataFilePath;
    WriteRecord(e.tkData, path, [&] {
        return HasKeys(e.tkData.dataFilePath, e.tkData.drawingTitle, e.tkData.fileGuid) && WriteTkDataSection(e.tkData, d);
    }, d);
    WriteRecord(e.tc, path, [&] {
        return HasKeys(e.tc.dataFilePath, e.tc.drawingTitle, e.tc.fileGuid) && WriteTcSection(e.tc, d);
    }, d);
    if (e.skipLists) return;
    WriteRecord(e.sbTable, path, [&] { return !e.sbTable.dataFilePath.empty() && WriteListSection(e.sbTable, d); }, d);
    WriteRecord(e.clTable, path, [&] { return !e.clTable.dataFilePath.empty() && WriteListSection(e.clTable, d); }, d);
}

}  // namespace

namespace {

std::wstring StoredNumber(const BcStFtInfo& e) {
    return e.withTitleBlock ? JoinFileNumber(e.fileNumber, e.pageNumber) : e.fileNumber;
}

}  // namespace

void StartFileElement(Element file, const BcStFtInfo& e) {
    file.Add("localpath", e.localPath).Add("filenumber", StoredNumber(e)).Add("fil_guid", e.fileGuid);
}

int WriteFileElement(BcStFtInfo& e, DataDocument& d) {
    Element folio = d.Sgt().Child("folio");
    if (!folio) return 0;
    Element files = folio.ChildOrAppend("files");
    GuidIndex& index = d.Index(files, "file");
    Element file = index.Find(e.fileGuid);
    PartSeen& seen = RecordAccess::Seen(e);
    if (!d.StillAsSeen(seen, file)) return 0;
    d.touched = true;
    if (file) {
        file.Set("localpath", e.localPath);
        file.Set("filenumber", StoredNumber(e));
        file.Set("fil_guid", e.fileGuid);
    } else {
        file = files.Append("file");
        StartFileElement(file, e);
        index.Added(e.fileGuid, file);
    }
    BcStStringArray keys = fields::StoredKeys(kEntryProperties);
    BcStStringArray values = fields::StoredTexts(kEntryProperties, e);
    keys.Append(EntryAccess::OtherKeys(e));
    values.Append(EntryAccess::OtherValues(e));
    d.WillHaveSeen(seen, file);
    // What a read gives for a key that is not there (the fields of a new entry).
    static const BcStStringArray kUnstored = fields::StoredTexts(kEntryProperties, BcStFtInfo());
    return NamingPropertyFaults(keys, values, [&] { return UpdatePropertyList(file, keys, values, {}, &kUnstored); });
}

int WriteEntrySection(BcStFtInfo& e, DataDocument& d) {
    if (!HasKeys(e.dataFilePath, e.docTitle, e.fileGuid)) return 0;
    // A refused text names the drawing it belongs to: a folio holds thousands.
    try {
        WriteEntryRecords(e, d);
        return WriteFileElement(e, d);
    } catch (const BcStXmlError& x) {
        if (x.code() != BcStXmlError::kInvalidArgument) throw;
        throw BcStXmlError(x.code(), "drawing " + ToUtf8Lossy(StoredNumber(e)) + " (" + ToUtf8Lossy(e.fileGuid) +
                                         "): " + x.what());
    }
}

int ReadEntrySection(BcStFtInfo& e, DataDocument& d) {
    if (e.dataFilePath.empty() || e.fileGuid.empty()) return 0;
    Element files = d.Sgt().Find({"folio", "files"});
    if (!files) return 0;
    int result = 0;
    std::wstring stored;
    Element file = d.FindByGuid(files, "file", e.fileGuid);
    DataDocument::Saw(RecordAccess::Seen(e), file);
    if (file) {
        e.localPath = file.Get("localpath");
        stored = file.Get("filenumber");
        SplitFileNumber(e.fileNumber, e.pageNumber, stored);
        e.fileGuid = file.Get("fil_guid");
        BcStStringArray& otherKeys = EntryAccess::OtherKeys(e);
        BcStStringArray& otherValues = EntryAccess::OtherValues(e);
        otherKeys.RemoveAll();
        otherValues.RemoveAll();
        std::size_t next = 0;
        ForEachProperty(file, [&](const char* key, const char* value) {
            if (ApplyEntryProperty(e, key, value, next)) return;
            // Another program's property: kept, so that writing the entry back stores it again.
            otherKeys.Add(FromUtf8(key));
            otherValues.Add(FromUtf8(value));
        });
        result = 1;
    }
    e.Init(e.dataFilePath, e.nameTransContext);
    const std::wstring& path = e.dataFilePath;
    ReadRecord(e.tkData, path, [&] { return ReadTkDataSection(e.tkData, d); });
    ReadRecord(e.tc, path, [&] { return ReadTcSection(e.tc, d); });
    if (result) {
        e.withTitleBlock = FindTkTcElement(d, e.fileGuid) ? 1 : 0;
        ReadBackFileNumber(e.fileNumber, e.pageNumber, stored, e.withTitleBlock, e.tc);
    } else {
        e.pageNumber = e.tc.GetPageNumber();
    }
    ReadRecord(e.sbTable, path, [&] { return ReadListSection(e.sbTable, d); });
    ReadRecord(e.clTable, path, [&] { return ReadListSection(e.clTable, d); });
    return result;
}

}  // namespace kestrix::detail

using namespace kestrix::detail;

void SplitFileNumber(std::wstring& number, std::wstring& page, const std::wstring& fileNumber) {
    std::wstring source = fileNumber;  // fileNumber may be number or page itself
    number = source;
    page = L"1/1";
    if (std::count(source.begin(), source.end(), L'-') < 2) return;
    std::size_t dash = source.rfind(L'-');
    page = source.substr(dash + 1);
    number = source.substr(0, dash);
}

std::wstring JoinFileNumber(const std::wstring& number, const std::wstring& page) {
    // A trailing "-" would make a number no look-up of the drawing's own number finds.
    const std::wstring index = WrittenIndex(page);
    if (index.empty() || kestrix::EqualsNoCase(page, L"1/1")) return number;
    return number + L"-" + index;
}

// A drawing without title block was stored with its number unchanged (a host may have numbered
// it with its sheet); one with a title block was stored joined with its page, which the stamp
// knows better than the stored number does.
void ReadBackFileNumber(std::wstring& number, std::wstring& page, const std::wstring& fileNumber, int withTitleBlock,
                        const BcStTc& stamp) {
    const BcStTcValue* pageItem = stamp.GetPageItem();
    if (!withTitleBlock) {
        number = fileNumber;
        page = pageItem ? pageItem->value : std::wstring(L"1/1");
        return;
    }
    std::wstring base, splitPage;
    SplitFileNumber(base, splitPage, fileNumber);
    const std::wstring stampPage = pageItem ? pageItem->value : splitPage;
    const std::wstring shortened = fileNumber.substr(0, std::min(fileNumber.rfind(L'-'), fileNumber.size()));
    const std::pair<const std::wstring*, const std::wstring*> candidates[] = {
        {&base, &stampPage}, {&fileNumber, &stampPage}, {&shortened, &stampPage}, {&base, &splitPage}};
    // Matched as earlier writes joined them (a page without index as a trailing "-"), so that
    // every stored number reads as it always did; a number written since reads back through
    // the same candidates.
    auto storedAs = [](const std::wstring& n, const std::wstring& p) {
        return kestrix::EqualsNoCase(p, L"1/1") ? n : n + L"-" + WrittenIndex(p);
    };
    for (const auto& [n, p] : candidates) {
        if (storedAs(*n, *p) == fileNumber) {
            number = *n;
            page = *p;
            return;
        }
    }
    number = fileNumber;  // a last "-" part holding a "/" is no page JoinFileNumber writes
    page = L"1/1";
}

BcStFtInfo::BcStFtInfo() {
    tc.owner = this;
    sbTable.owner = this;
    clTable.owner = this;
}

namespace {

// Copies or moves every field of from into to (Other is BcStFtInfo& or const BcStFtInfo&),
// then points the embedded records at to.
template <class Other>
void AssignEntry(BcStFtInfo& to, Other&& from) {
    auto take = [](auto& field) -> decltype(auto) {
        if constexpr (std::is_const_v<std::remove_reference_t<Other>>)
            return static_cast<const std::remove_reference_t<decltype(field)>&>(field);
        else
            return std::move(field);
    };
    to.withTitleBlock = from.withTitleBlock;
    to.skipLists = from.skipLists;
    to.localPath = take(from.localPath);
    to.fileNumber = take(from.fileNumber);
    to.fileGuid = take(from.fileGuid);
    to.pageNumber = take(from.pageNumber);
    to.docTitle = take(from.docTitle);
    to.drawAuthorNo = take(from.drawAuthorNo);
    to.drawAuthor = take(from.drawAuthor);
    to.drawAuthorEn = take(from.drawAuthorEn);
    to.drawDesignerNo = take(from.drawDesignerNo);
    to.drawDesigner = take(from.drawDesigner);
    to.drawDesignerEn = take(from.drawDesignerEn);
    to.pieces = from.pieces;
    to.a1Sheets = from.a1Sheets;
    to.revLabel = take(from.revLabel);
    to.electronicFileName = take(from.electronicFileName);
    to.tkData = take(from.tkData);
    to.tc = take(from.tc);
    to.sbTable = take(from.sbTable);
    to.clTable = take(from.clTable);
    to.dataFilePath = take(from.dataFilePath);
    to.nameTransContext = take(from.nameTransContext);
    using kestrix::detail::EntryAccess;
    EntryAccess::OtherKeys(to) = take(EntryAccess::OtherKeys(from));
    EntryAccess::OtherValues(to) = take(EntryAccess::OtherValues(from));
    RecordAccess::Seen(to) = RecordAccess::Seen(from);
    to.tc.owner = &to;
    to.sbTable.owner = &to;
    to.clTable.owner = &to;
}

}  // namespace

BcStFtInfo::BcStFtInfo(const BcStFtInfo& other) : BcStFtInfo() { AssignEntry(*this, other); }

BcStFtInfo& BcStFtInfo::operator=(const BcStFtInfo& other) {
    if (this != &other) AssignEntry(*this, other);
    return *this;
}

// Built from the moved fields directly: default members first could allocate, and a move
// must not throw.
BcStFtInfo::BcStFtInfo(BcStFtInfo&& other) noexcept
    : withTitleBlock(other.withTitleBlock), skipLists(other.skipLists), localPath(std::move(other.localPath)),
      fileNumber(std::move(other.fileNumber)), fileGuid(std::move(other.fileGuid)),
      pageNumber(std::move(other.pageNumber)), docTitle(std::move(other.docTitle)),
      drawAuthorNo(std::move(other.drawAuthorNo)), drawAuthor(std::move(other.drawAuthor)),
      drawAuthorEn(std::move(other.drawAuthorEn)), drawDesignerNo(std::move(other.drawDesignerNo)),
      drawDesigner(std::move(other.drawDesigner)), drawDesignerEn(std::move(other.drawDesignerEn)),
      pieces(other.pieces), a1Sheets(other.a1Sheets), revLabel(std::move(other.revLabel)),
      electronicFileName(std::move(other.electronicFileName)), tkData(std::move(other.tkData)),
      tc(std::move(other.tc)), sbTable(std::move(other.sbTable)), clTable(std::move(other.clTable)),
      dataFilePath(std::move(other.dataFilePath)), nameTransContext(std::move(other.nameTransContext)),
      otherKeys_(std::move(other.otherKeys_)), otherValues_(std::move(other.otherValues_)), seen_(other.seen_) {
    tc.owner = this;
    sbTable.owner = this;
    clTable.owner = this;
}

BcStFtInfo& BcStFtInfo::operator=(BcStFtInfo&& other) noexcept {
    if (this != &other) AssignEntry(*this, std::move(other));
    return *this;
}

BcStFtInfo::~BcStFtInfo() = default;

bool BcStFtInfo::operator==(const BcStFtInfo& other) const { return kestrix::EqualsNoCase(fileGuid, other.fileGuid); }

void BcStFtInfo::Init(const std::wstring& path, const std::wstring& context) {
    ForgetIfRebound(RecordAccess::Seen(*this), dataFilePath, path, fileGuid, fileGuid);
    dataFilePath = path;
    nameTransContext = context;
    tkData.Init(dataFilePath, docTitle, fileGuid);
    tc.Init(dataFilePath, docTitle, fileGuid);
    sbTable.Init(dataFilePath, nameTransContext, docTitle, fileGuid);
    clTable.Init(dataFilePath, nameTransContext, docTitle, fileGuid);
}

int BcStFtInfo::WriteDataToFile() {
    if (!StartFileCall(dataFilePath)) return 0;
    if (!HasTitleAndGuid(dataFilePath, docTitle, fileGuid)) return 0;
    return WithDataDocument(dataFilePath, [this](DataDocument& d) {
        int result = WriteEntrySection(*this, d);
        if (d.Stale() || (d.touched && !d.Save(dataFilePath))) return 0;
        if (!result && !d.Sgt().Child("folio")) return RefuseNoFolio(dataFilePath);
        return result;
    });
}

int BcStFtInfo::GetDataFromFile() {
    if (!StartFileCall(dataFilePath)) return 0;
    if (!HasTitleAndGuid(dataFilePath, docTitle, fileGuid, false, true)) return 0;
    const int read = ReadDataDocument(dataFilePath, [this](DataDocument& d) {
        const int found = ReadEntrySection(*this, d);
        if (!found && !d.Sgt().Find({"folio", "files"})) return RefuseNoFolio(dataFilePath, "no folio/files");
        return found;
    });
    return NoSuchRecordUnlessRecorded(read, dataFilePath, "no drawing of this GUID in the folio");
}
