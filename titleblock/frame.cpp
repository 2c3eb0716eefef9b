// BcStTkData: one drawing's title frame settings and their TKInfo property list.
#include "titleblock/sections.h"
#include "datafile/property_list.h"
#include "dom/names.h"

#include <iterator>

namespace kestrix::detail {

namespace {

// The keys in the order they are written.
enum TkKey { kLanguage, kZtSel, kTfSel, kExtend, kFmSize, kZheHe, kStyle, kSpecialTkPath, kSpecialTkDwgName,
             kSelTkStyle, kBlockDesc, kTkKeyCount };

const wchar_t* const kTkKeys[kTkKeyCount] = {L"Language", L"ZtSel",         L"TfSel",
                                             L"Extend",   L"FmSize",        L"ZheHe",
                                             L"Style",    L"SpecialTkPath", L"SpecialTkDwgName",
                                             L"SelTkStyle", L"BlockDesc"};

const wchar_t* const kChinese = L"中文版";
const wchar_t* const kEnglish = L"英文版";

// Frame categories by code; every code outside 0..4 is written as the last one.
const wchar_t* const kZtSelTexts[] = {L"普通", L"民建", L"电气", L"压容压管零件图", L"压容压管总装配", L"高阶段附图"};
constexpr int kZtSelCount = static_cast<int>(std::size(kZtSelTexts));

// Frame layouts by code.
const wchar_t* const kStyleTexts[] = {L"X型", L"Y型", L"底部横排"};
constexpr int kStyleCount = static_cast<int>(std::size(kStyleTexts));


// A layout code without a text of its own is written as the first layout, "X型", the one a
// default record has; reading it back gives 0.
std::wstring StyleText(int code) { return kStyleTexts[code >= 0 && code < kStyleCount ? code : 0]; }

// Sets code to the position of text in texts; leaves it when text is not listed.
void LookUpCode(const wchar_t* const* texts, int count, const std::wstring& text, int& code) {
    for (int i = 0; i < count; ++i) {
        if (EqualsNoCase(text, texts[i])) {
            code = i;
            return;
        }
    }
}

// The key a stored property's key (as the document holds it) is, kTkKeyCount for another's;
// next is where the search for the next key starts.
int KeyOf(const char* key, std::size_t& next) {
    return static_cast<int>(FindStoredKey(key, kTkKeyCount, [](std::size_t i) { return kTkKeys[i]; }, next));
}

void Apply(BcStTkData& tk, int key, std::wstring value) {
    switch (key) {
    case kLanguage: tk.language = EqualsNoCase(value, kEnglish) ? 1 : 0; break;
    case kZtSel: ZtSelCode(value, tk.ztSel); break;
    case kTfSel: tk.tfSel = std::move(value); break;
    case kExtend: tk.extend = ParseDouble(value); break;
    case kFmSize: tk.fmSize = std::move(value); break;
    case kZheHe: tk.zheHe = ParseDouble(value); break;
    case kStyle: LookUpCode(kStyleTexts, kStyleCount, value, tk.style); break;
    case kSpecialTkPath: tk.specialTkPath = std::move(value); break;
    case kSpecialTkDwgName: tk.specialTkDwgName = std::move(value); break;
    case kSelTkStyle: tk.selTkStyle = ClampToInt(ParseLong(value)); break;
    case kBlockDesc: tk.blockDesc = std::move(value); break;
    default: break;
    }
}

}  // namespace

std::wstring ZtSelText(int code) { return kZtSelTexts[code >= 0 && code < kZtSelCount ? code : kZtSelCount - 1]; }

void ZtSelCode(const std::wstring& text, int& code) { LookUpCode(kZtSelTexts, kZtSelCount, text, code); }

namespace {

// The properties' values in writing order.
BcStStringArray TkValues(const BcStTkData& tk) {
    BcStStringArray values;
    values.SetSize(kTkKeyCount);
    values[kLanguage] = tk.language == 0 ? kChinese : kEnglish;
    values[kZtSel] = ZtSelText(tk.ztSel);
    values[kTfSel] = tk.tfSel;
    values[kExtend] = FormatFixed(tk.extend);
    values[kFmSize] = tk.fmSize;
    values[kZheHe] = FormatFixed(tk.zheHe);
    values[kStyle] = StyleText(tk.style);
    values[kSpecialTkPath] = tk.specialTkPath;
    values[kSpecialTkDwgName] = tk.specialTkDwgName;
    values[kSelTkStyle] = FormatInt(tk.selTkStyle);
    values[kBlockDesc] = tk.blockDesc;
    return values;
}

}  // namespace

int WriteTkDataSection(const BcStTkData& tk, DataDocument& d) {
    PartSeen& seen = RecordAccess::Seen(tk);
    if (!d.StillAsSeen(seen, FindTkTcElement(d, tk.fileGuid).Child("TKInfo"))) return 0;
    Element tkInfo = FindOrCreateTkTcElement(d, tk.fileGuid).ChildOrAppend("TKInfo");
    d.WillHaveSeen(seen, tkInfo);
    BcStStringArray keys;
    for (const wchar_t* key : kTkKeys) keys.Add(key);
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
            if (const int k = KeyOf(key, next); k < kTkKeyCount) Apply(tk, k, FromUtf8(value));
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
