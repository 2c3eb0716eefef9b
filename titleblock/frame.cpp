// BcStTkData: one drawing's title frame settings and their TKInfo property list.
#include "titleblock/sections.h"
#include "datafile/property_list.h"
#include "dom/names.h"
#include "fields/stored_value.h"

namespace kestrix::detail {

namespace {

constexpr auto kFrameFields = fields::FieldsOf<BcStTkData>();

// The field a stored property's key (as the document holds it) is, kFrameFields.size() for
// another's; next is where the search for the next key starts.
std::size_t FieldOf(const char* key, std::size_t& next) {
    return FindStoredKey(key, kFrameFields.size(), [](std::size_t i) { return kFrameFields[i].key; }, next);
}

// The properties' values in writing order.
BcStStringArray TkValues(const BcStTkData& tk) {
    BcStStringArray values;
    values.SetSize(static_cast<int>(kFrameFields.size()));
    for (std::size_t i = 0; i < kFrameFields.size(); ++i)
        values[static_cast<int>(i)] = fields::StoredText(kFrameFields[i], tk);
    return values;
}

}  // namespace

std::wstring ZtSelText(int code) { return fields::kFrameCategoryCodes.TextOf(code); }

void ZtSelCode(const std::wstring& text, int& code) { fields::LookUpCode(fields::kFrameCategoryCodes, text, code); }

int WriteTkDataSection(const BcStTkData& tk, DataDocument& d) {
    PartSeen& seen = RecordAccess::Seen(tk);
    if (!d.StillAsSeen(seen, FindTkTcElement(d, tk.fileGuid).Child("TKInfo"))) return 0;
    Element tkInfo = FindOrCreateTkTcElement(d, tk.fileGuid).ChildOrAppend("TKInfo");
    d.WillHaveSeen(seen, tkInfo);
    BcStStringArray keys;
    keys.SetSize(static_cast<int>(kFrameFields.size()));
    for (std::size_t i = 0; i < kFrameFields.size(); ++i) keys[static_cast<int>(i)] = kFrameFields[i].key;
    // What a read gives for a key that is not there (the settings of a new record).
    static const BcStStringArray kUnstored = TkValues(BcStTkData());
    const BcStStringArray values = TkValues(tk);
    return NamingPropertyFaults(keys, values, [&] { return UpdatePropertyList(tkInfo, keys, values, {}, &kUnstored); });
}

int ReadTkDataSection(BcStTkData& tk, DataDocument& d) {
    // The first "properties" under any TKInfo child counts, not only under the first TKInfo.
    bool found = false;
    Element tktc = FindTkTcElement(d, tk.fileGuid);
    DataDocument::Saw(RecordAccess::Seen(tk), tktc.Child("TKInfo"));
    tktc.ForEachChild("TKInfo", [&](Element tkInfo) {
        if (found) return;
        std::size_t next = 0;
        found = ForEachProperty(tkInfo, [&](const char* key, const char* value) {
            // Keys of others are ignored.
            if (const std::size_t f = FieldOf(key, next); f < kFrameFields.size())
                fields::ReadStored(kFrameFields[f], tk, FromUtf8(value));
        }) != 0;
    });
    return found ? 1 : 0;
}

}  // namespace kestrix::detail

using namespace kestrix::detail;

BcStTkData::BcStTkData() = default;
BcStTkData::BcStTkData(const BcStTkData& other) = default;
BcStTkData& BcStTkData::operator=(const BcStTkData& other) = default;
BcStTkData::BcStTkData(BcStTkData&& other) noexcept = default;
BcStTkData& BcStTkData::operator=(BcStTkData&& other) noexcept = default;
BcStTkData::~BcStTkData() = default;

void BcStTkData::Init(const std::wstring& path, const std::wstring& title, const std::wstring& guid) {
    ForgetIfRebound(RecordAccess::Seen(*this), dataFilePath, path, fileGuid, guid);
    dataFilePath = path;
    drawingTitle = title;
    fileGuid = guid;
}

int BcStTkData::WriteDataToFile() {
    if (!StartFileCall(dataFilePath)) return 0;
    if (!HasTitleAndGuid(dataFilePath, drawingTitle, fileGuid)) return 0;
    return WithDataDocument(dataFilePath, [this](DataDocument& d) {
        return WriteTkDataSection(*this, d) ? d.Save(dataFilePath) : 0;
    });
}

int BcStTkData::GetDataFromFile() {
    if (!StartFileCall(dataFilePath)) return 0;
    if (!HasTitleAndGuid(dataFilePath, drawingTitle, fileGuid, true, false)) return 0;
    return NoSuchRecordUnlessRecorded(
        ReadDataDocument(dataFilePath, [this](DataDocument& d) { return ReadTkDataSection(*this, d); }), dataFilePath,
        "no title frame of this drawing");
}
