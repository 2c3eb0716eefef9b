// Title stamp values: the records and the TCInfo element.
#include "titleblock/sections.h"


#include <utility>
#include <vector>

namespace kestrix::detail {

// Rewrites the TCInfo part under the TKTC element of tc.fileGuid, one TcData for each item in
// array order. Nothing reaches the disk here; the 1 it returns is what lets WriteDataToFile go on
// to Save.
int WriteTcSection(const BcStTc& tc, DataDocument& d) {
    Element tcInfo = FindOrCreateTkTcElement(d, tc.fileGuid).ReplaceOrAppend("TCInfo");
    // An item goes in before its people (a failure raises, and a raising write saves nothing).
    for (const BcStTcValue& v : tc) {
        Element tcData = tcInfo.Append("TcData");
        tcData.Add("Item", v.item).Add("Value", v.value).Add("IsPersonInfo", FormatInt(v.isPersonInfo));
        // An item with flag 0 gets no PersonInfo, so an authorNo or persons still held in memory
        // for it are left out of the file.
        if (v.isPersonInfo == 0) continue;
        Element info = tcData.Append("PersonInfo");
        info.Add("AuthorNo", v.authorNo);
        for (const BcStPerson& p : v.persons)
            info.Append("Person").Add("Code", p.code).Add("Name", p.name).Add("Profession", p.profession);
    }
    return 1;
}

namespace {

// Fills the author number and people of one item from its TcData element. ReadTcSection calls it
// only for items whose flag is not 0.
void ReadPeople(BcStTcValue& v, Element tcData) {
    Element info = tcData.Child("PersonInfo");
    if (!info) return;  // authorNo and persons keep what they held
    v.authorNo = info.Get("AuthorNo");
    // The size is set before the walk because the lambda writes by index. Count and walk must use
    // the same tag: two Person children give size 2 and j runs 0, 1.
    v.persons.SetSize(static_cast<int>(info.CountChildren("Person")));
    int j = 0;
    info.ForEachChild("Person", [&](Element person) {
        BcStPerson& p = v.persons[j++];
        p.code = person.Get("Code");
        p.name = person.Get("Name");
        p.profession = person.Get("Profession");
    });
}

}  // namespace

// Replaces the items of tc with the stored ones, matched by position. Without a TCInfo it returns
// 0 before touching tc, so the caller keeps its old items.
int ReadTcSection(BcStTc& tc, DataDocument& d) {
    Element tcInfo = FindTkTcElement(d, tc.fileGuid).Child("TCInfo");
    if (!tcInfo) return 0;
    // Positions the file fills keep their people when the file carries none for them.
    tc.SetSize(static_cast<int>(tcInfo.CountChildren("TcData")));
    int i = 0;
    tcInfo.ForEachChild("TcData", [&](Element tcData) {
        BcStTcValue& v = tc[i++];
        v.item = tcData.Get("Item");
        v.value = tcData.Get("Value");
        // The flag is stored as text and clamped to the range of int; any value other than 0
        // counts as a person item below.
        v.isPersonInfo = ClampToInt(ParseLong(tcData.Get("IsPersonInfo")));
        if (v.isPersonInfo != 0) ReadPeople(v, tcData);
    });
    return 1;
}

}  // namespace kestrix::detail

using namespace kestrix::detail;

BcStPerson::BcStPerson() = default;
BcStPerson::BcStPerson(const BcStPerson& other) = default;
BcStPerson& BcStPerson::operator=(const BcStPerson& other) = default;
BcStPerson::BcStPerson(BcStPerson&& other) noexcept = default;
BcStPerson& BcStPerson::operator=(BcStPerson&& other) noexcept = default;
BcStPerson::~BcStPerson() = default;

BcStPersonS::BcStPersonS() = default;
BcStPersonS::BcStPersonS(const BcStPersonS& other) = default;
BcStPersonS& BcStPersonS::operator=(const BcStPersonS& other) = default;
BcStPersonS::BcStPersonS(BcStPersonS&& other) noexcept = default;
BcStPersonS& BcStPersonS::operator=(BcStPersonS&& other) noexcept = default;
BcStPersonS::~BcStPersonS() = default;

BcStTcValue::BcStTcValue() = default;
BcStTcValue::BcStTcValue(const BcStTcValue& other) = default;
BcStTcValue& BcStTcValue::operator=(const BcStTcValue& other) = default;
BcStTcValue::BcStTcValue(BcStTcValue&& other) noexcept = default;
BcStTcValue& BcStTcValue::operator=(BcStTcValue&& other) noexcept = default;
BcStTcValue::~BcStTcValue() = default;

BcStTc::BcStTc() = default;

// The copy belongs to no entry until the entry that holds it says so.
BcStTc::BcStTc(const BcStTc& other)
    : BcStArray<BcStTcValue>(other),
      fileGuid(other.fileGuid),
      dataFilePath(other.dataFilePath),
      drawingTitle(other.drawingTitle),
      owner(nullptr) {}

// The target becomes a detached copy: it takes the items and the three strings but drops its
// owner, as the copy constructor does. The early return matters for self-assignment, which would
// otherwise clear the owner.
BcStTc& BcStTc::operator=(const BcStTc& other) {
    if (this == &other) return *this;
    BcStArray<BcStTcValue>::operator=(other);
    fileGuid = other.fileGuid;
    dataFilePath = other.dataFilePath;
    drawingTitle = other.drawingTitle;
    owner = nullptr;
    return *this;
}

// Moving other into the base takes only its array part, so the strings read from other afterwards
// are still intact.
BcStTc::BcStTc(BcStTc&& other) noexcept
    : BcStArray<BcStTcValue>(std::move(other)),
      fileGuid(std::move(other.fileGuid)),
      dataFilePath(std::move(other.dataFilePath)),
      drawingTitle(std::move(other.drawingTitle)),
      owner(nullptr) {}

BcStTc& BcStTc::operator=(BcStTc&& other) noexcept {
    if (this == &other) return *this;
    BcStArray<BcStTcValue>::operator=(std::move(other));
    fileGuid = std::move(other.fileGuid);
    dataFilePath = std::move(other.dataFilePath);
    drawingTitle = std::move(other.drawingTitle);
    owner = nullptr;
    return *this;
}

BcStTc::~BcStTc() = default;

// Only stores the three strings; they are checked when a file call is made. Items and owner stay
// as they were.
void BcStTc::Init(const std::wstring& path, const std::wstring& title, const std::wstring& guid) {
    dataFilePath = path;
    drawingTitle = title;
    fileGuid = guid;
}

// Returns 0 without opening the document when the path, title or GUID is empty. Otherwise the
// result is that of Save, so nonzero means the section was written and the document saved.
int BcStTc::WriteDataToFile() {
    if (!StartFileCall(dataFilePath)) return 0;
    if (dataFilePath.empty() || drawingTitle.empty() || fileGuid.empty()) return 0;
    return WithDataDocument(dataFilePath, [this](DataDocument& d) {
        return WriteTcSection(*this, d) ? d.Save(dataFilePath) : 0;
    });
}

// Needs a path and a title but, unlike the write, does not ask for a GUID. The title takes no part
// in the lookup, which goes by fileGuid.
int BcStTc::GetDataFromFile() {
    if (!StartFileCall(dataFilePath)) return 0;
    if (dataFilePath.empty() || drawingTitle.empty()) return 0;
    return ReadDataDocument(dataFilePath, [this](DataDocument& d) { return ReadTcSection(*this, d); });
}

// The first item of that name wins, whatever its letter case. An empty result can mean a missing
// item or one with an empty value.
std::wstring BcStTc::GetPageNumber() const {
    for (const BcStTcValue& v : *this)
        if (kestrix::EqualsNoCase(v.item, L"页次")) return v.value;
    return {};
}
