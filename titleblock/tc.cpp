// Title stamp values: the records and the TCInfo element.
#include "titleblock/sections.h"

#include "xml/row_writer.h"

#include <utility>
#include <vector>

namespace kestrix::detail {

namespace {

const std::wstring kTcData = L"TcData";
const std::wstring kPersonInfo = L"PersonInfo";
const std::wstring kPerson = L"Person";

// PersonInfo with AuthorNo and one Person per person, appended to tcData.
void WritePeople(const BcStTcValue& v, BcStDomXmlDocument& doc, BcStDomXmlNode& tcData, RowWriter& people) {
    BcStDomXmlNode info(doc.CreateElement(kPersonInfo), 1);
    if (!info.IsValid()) return;
    info.SetAttribute(L"AuthorNo", v.authorNo);
    info.Attach(tcData.AppendChild(info.GetNode()));
    if (!info.IsValid()) return;
    std::vector<const std::wstring*> values(3);
    for (const BcStPerson& p : v.persons) {
        values = {&p.code, &p.name, &p.profession};
        people.Append(doc, info, values);
    }
}

void ReadPeople(BcStTcValue& v, const BcStDomXmlNode& tcData) {
    BcStDomXmlNode info(tcData.SelectSingleNode(kPersonInfo), 1);
    if (!info.IsValid()) return;  // authorNo and persons keep what they held
    v.authorNo = StoredValue(info.GetNode(), "AuthorNo");
    BcStDomNodeList people = info.SelectNodes(kPerson);
    const int count = people.length();
    v.persons.SetSize(count);
    for (int j = 0; j < count; ++j) {
        BcStDomXmlNode person(people.item(j), 1);
        BcStPerson& p = v.persons[j];
        p.code = StoredValue(person.GetNode(), "Code");
        p.name = StoredValue(person.GetNode(), "Name");
        p.profession = StoredValue(person.GetNode(), "Profession");
    }
}

}  // namespace

int WriteTcSection(const BcStTc& tc, BcStDomXmlDocument& doc, BcStDomXmlNode& sgt, SectionContext* ctx) {
    BcStDomXmlNode tktc(FindOrCreateTkTcElement(doc, sgt, tc.fileGuid, ctx), 1);
    if (!tktc.IsValid()) return 0;
    BcStDomXmlNode tcInfo;
    if (!ReplaceOrAppendChild(tcInfo, doc, tktc, L"TCInfo")) return 0;

    // Items and people through writers that check their names once; an item goes in before
    // its people (a failure raises, and a raising write saves nothing).
    RowWriter items(kTcData, {L"Item", L"Value", L"IsPersonInfo"});
    RowWriter people(kPerson, {L"Code", L"Name", L"Profession"});
    std::vector<const std::wstring*> values(3);
    for (const BcStTcValue& v : tc) {
        const std::wstring flag = FormatInt(v.isPersonInfo);
        values = {&v.item, &v.value, &flag};
        if (v.isPersonInfo == 0) {
            items.Append(doc, tcInfo, values);
            continue;
        }
        BcStDomXmlNode tcData(items.AppendElement(doc, tcInfo, values), 1);
        WritePeople(v, doc, tcData, people);
    }
    return 1;
}

int ReadTcSection(BcStTc& tc, BcStDomXmlDocument& /*doc*/, BcStDomXmlNode& sgt, SectionContext* ctx) {
    BcStDomXmlNode tktc(FindTkTcElement(sgt, tc.fileGuid, ctx), 1);
    if (!tktc.IsValid()) return 0;
    BcStDomXmlNode tcInfo(tktc.SelectSingleNode(L"TCInfo"), 1);
    if (!tcInfo.IsValid()) return 0;

    BcStDomNodeList items = tcInfo.SelectNodes(kTcData);
    const int count = items.length();
    // Positions the file fills keep their people when the file carries none for them.
    tc.SetSize(count);
    for (int i = 0; i < count; ++i) {
        BcStDomXmlNode tcData(items.item(i), 1);
        BcStTcValue& v = tc[i];
        v.item = StoredValue(tcData.GetNode(), "Item");
        v.value = StoredValue(tcData.GetNode(), "Value");
        v.isPersonInfo = ClampToInt(ParseLong(StoredValue(tcData.GetNode(), "IsPersonInfo")));
        if (v.isPersonInfo != 0) ReadPeople(v, tcData);
    }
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

BcStTc& BcStTc::operator=(const BcStTc& other) {
    if (this == &other) return *this;
    BcStArray<BcStTcValue>::operator=(other);
    fileGuid = other.fileGuid;
    dataFilePath = other.dataFilePath;
    drawingTitle = other.drawingTitle;
    owner = nullptr;
    return *this;
}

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

void BcStTc::Init(const std::wstring& path, const std::wstring& title, const std::wstring& guid) {
    dataFilePath = path;
    drawingTitle = title;
    fileGuid = guid;
}

int BcStTc::WriteDataToFile() {
    if (dataFilePath.empty() || drawingTitle.empty() || fileGuid.empty()) return 0;
    return WithDataDocument(dataFilePath, [this](BcStDomXmlDocument& doc, BcStDomXmlNode& sgt) {
        if (!WriteTcSection(*this, doc, sgt, nullptr)) return 0;
        return doc.Save(dataFilePath);
    });
}

int BcStTc::GetDataFromFile() {
    if (dataFilePath.empty() || drawingTitle.empty()) return 0;
    return ReadDataDocument(dataFilePath, [this](BcStDomXmlDocument& doc, BcStDomXmlNode& sgt) {
        return ReadTcSection(*this, doc, sgt, nullptr);
    });
}

std::wstring BcStTc::GetPageNumber() const {
    for (const BcStTcValue& v : *this)
        if (kestrix::EqualsNoCase(v.item, L"页次")) return v.value;
    return {};
}
