// BcStTc, BcStTcValue, BcStPerson, BcStPersonS: one drawing's title stamp, its items and the
// people who sign them, and the TCInfo element.
#include "titleblock/sections.h"
#include "datafile/section_order.h"
#include "fields/stored_value.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrix::detail {

namespace {

constexpr auto kItemFields = fields::FieldsOf<BcStTcValue>();

// An item's author number is kept on its PersonInfo, its other fields on its TcData.
constexpr std::size_t kAuthorNoAt = [] {
    std::size_t i = 0;
    while (i < kItemFields.size() && std::string_view(kItemFields[i].name) != "authorNo") ++i;
    return i;
}();
static_assert(kAuthorNoAt < kItemFields.size() && kItemFields[kAuthorNoAt].kind == fields::Kind::kText);

// No field left out.
constexpr std::size_t kAll = ~std::size_t{0};

// The stored key of the field at I of R as the element layer takes it, made when built (the
// keys are ASCII: another character does not compile).
template <class R, std::size_t I>
struct Key {
    static constexpr const wchar_t* kWide = fields::table::Of<R>::rows[I].key;
    static constexpr std::size_t kSize = std::char_traits<wchar_t>::length(kWide);
    static constexpr std::array<char, kSize + 1> kText = [] {
        std::array<char, kSize + 1> text{};
        for (std::size_t i = 0; i < kSize; ++i) {
            if (kWide[i] <= 0 || kWide[i] >= 0x80) throw "a stored key that is not ASCII";
            text[i] = static_cast<char>(kWide[i]);
        }
        return text;
    }();
    static constexpr const char* c_str() { return kText.data(); }
};

void PutAttribute(Element element, bool fresh, const char* name, std::wstring_view value) {
    if (fresh) element.Add(name, value);
    else element.Set(name, value);
}

// The field at I of R, but the one at Skip; the places are known when built, so that each
// field's access is as direct as a member's.
template <class R, std::size_t Skip, std::size_t I>
void WriteAttribute(const R& r, Element element, bool fresh) {
    if constexpr (I != Skip) {
        constexpr const fields::Field<R>& f = fields::table::Of<R>::rows[I];
        // A text goes in as it stands, without a copy.
        if constexpr (f.kind == fields::Kind::kText) PutAttribute(element, fresh, Key<R, I>::c_str(), f.Text(r));
        else PutAttribute(element, fresh, Key<R, I>::c_str(), fields::StoredText(f, r));
    }
}

template <class R, std::size_t Skip, std::size_t I>
void ReadAttribute(R& r, Element element) {
    if constexpr (I != Skip) {
        constexpr const fields::Field<R>& f = fields::table::Of<R>::rows[I];
        // A text is taken as it stands, straight into its member.
        if constexpr (f.kind == fields::Kind::kText) *f.text(r) = element.Get(Key<R, I>::c_str());
        else fields::ReadStored(f, r, element.Get(Key<R, I>::c_str()));
    }
}

// Writes r's fields (but the one at Skip) into element as attributes: appended in field order
// to a new element, set in place on one the file had.
template <class R, std::size_t Skip, std::size_t... I>
void WriteAttributes(const R& r, Element element, bool fresh, std::index_sequence<I...>) {
    (WriteAttribute<R, Skip, I>(r, element, fresh), ...);
}
template <class R, std::size_t Skip = kAll>
void WriteAttributes(const R& r, Element element, bool fresh) {
    WriteAttributes<R, Skip>(r, element, fresh, std::make_index_sequence<fields::FieldsOf<R>().size()>());
}

// Reads r's fields (but the one at Skip) from element's attributes.
template <class R, std::size_t Skip, std::size_t... I>
void ReadAttributes(R& r, Element element, std::index_sequence<I...>) {
    (ReadAttribute<R, Skip, I>(r, element), ...);
}
template <class R, std::size_t Skip = kAll>
void ReadAttributes(R& r, Element element) {
    ReadAttributes<R, Skip>(r, element, std::make_index_sequence<fields::FieldsOf<R>().size()>());
}

// The people of an item into its PersonInfo, in place: the i-th Person takes the i-th person,
// people the file lacks are appended after the last Person, Persons beyond the people go.
void WritePeople(const BcStTcValue& v, Element tcData) {
    Element info = tcData.ChildOrAppend("PersonInfo");
    info.Set(Key<BcStTcValue, kAuthorNoAt>::c_str(), kItemFields[kAuthorNoAt].Text(v));
    std::vector<Element> stored;
    info.ForEachChild("Person", [&](Element person) { stored.push_back(person); });
    const std::size_t n = static_cast<std::size_t>(v.persons.GetSize());
    for (std::size_t j = n; j < stored.size(); ++j) info.Remove(stored[j]);
    stored.resize(n);
    std::vector<bool> fresh(n);
    for (std::size_t j = 0; j < n; ++j) fresh[j] = !stored[j];
    PlaceInOrder(info, "Person", stored, fresh);
    for (std::size_t j = 0; j < n; ++j) WriteAttributes(v.persons[static_cast<int>(j)], stored[j], fresh[j]);
}

void WriteItem(const BcStTcValue& v, Element tcData, bool fresh) {
    WriteAttributes<BcStTcValue, kAuthorNoAt>(v, tcData, fresh);
    // An item that carries no people leaves a PersonInfo it has alone: it is not read either.
    if (v.isPersonInfo != 0) WritePeople(v, tcData);
}

}  // namespace

int WriteTcSection(const BcStTc& tc, DataDocument& d) {
    PartSeen& seen = RecordAccess::Seen(tc);
    if (!d.StillAsSeen(seen, FindTkTcElement(d, tc.fileGuid).Child("TCInfo"))) return 0;
    Element tcInfo = FindOrCreateTkTcElement(d, tc.fileGuid).ChildOrAppend("TCInfo");
    d.WillHaveSeen(seen, tcInfo);
    std::vector<Element> stored;
    tcInfo.ForEachChild("TcData", [&](Element tcData) { stored.push_back(tcData); });
    // Each item takes the first TcData of its name not taken yet, looked for from where the
    // item before found its own (so that an unchanged stamp compares each item once).
    const int n = tc.GetSize();
    std::vector<bool> taken(stored.size(), false);
    std::vector<std::size_t> match(static_cast<std::size_t>(n), stored.size());
    std::size_t from = 0;
    for (int i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < stored.size(); ++k) {
            const std::size_t at = (from + k) % stored.size();
            if (taken[at] || !SameText(stored[at].Value("Item"), tc[i].item)) continue;
            taken[at] = true;
            match[static_cast<std::size_t>(i)] = at;
            from = at + 1;
            break;
        }
    }
    // Items the record no longer holds go, with what is inside them.
    for (std::size_t k = 0; k < stored.size(); ++k)
        if (!taken[k]) tcInfo.Remove(stored[k]);
    std::vector<Element> found(static_cast<std::size_t>(n));
    std::vector<bool> fresh(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < found.size(); ++i) {
        fresh[i] = match[i] == stored.size();
        if (!fresh[i]) found[i] = stored[match[i]];
    }
    PlaceInOrder(tcInfo, "TcData", found, fresh);
    for (int i = 0; i < n; ++i) WriteItem(tc[i], found[static_cast<std::size_t>(i)], fresh[static_cast<std::size_t>(i)]);
    return 1;
}

namespace {

void ReadPeople(BcStTcValue& v, Element tcData) {
    Element info = tcData.Child("PersonInfo");
    if (!info) return;  // authorNo and persons keep what they held
    *kItemFields[kAuthorNoAt].text(v) = info.Get(Key<BcStTcValue, kAuthorNoAt>::c_str());
    v.persons.SetSize(static_cast<int>(info.CountChildren("Person")));
    int j = 0;
    info.ForEachChild("Person", [&](Element person) {
        ReadAttributes(v.persons[j++], person);
    });
}

}  // namespace

int ReadTcSection(BcStTc& tc, DataDocument& d) {
    Element tcInfo = FindTkTcElement(d, tc.fileGuid).Child("TCInfo");
    DataDocument::Saw(RecordAccess::Seen(tc), tcInfo);
    if (!tcInfo) return 0;
    // Positions the file fills keep their people when the file carries none for them.
    tc.SetSize(static_cast<int>(tcInfo.CountChildren("TcData")));
    int i = 0;
    tcInfo.ForEachChild("TcData", [&](Element tcData) {
        BcStTcValue& v = tc[i++];
        ReadAttributes<BcStTcValue, kAuthorNoAt>(v, tcData);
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
      owner(nullptr),
      seen_(other.seen_) {}

BcStTc& BcStTc::operator=(const BcStTc& other) {
    if (this == &other) return *this;
    BcStArray<BcStTcValue>::operator=(other);
    fileGuid = other.fileGuid;
    dataFilePath = other.dataFilePath;
    drawingTitle = other.drawingTitle;
    owner = nullptr;
    seen_ = other.seen_;
    return *this;
}

BcStTc::BcStTc(BcStTc&& other) noexcept
    : BcStArray<BcStTcValue>(std::move(other)),
      fileGuid(std::move(other.fileGuid)),
      dataFilePath(std::move(other.dataFilePath)),
      drawingTitle(std::move(other.drawingTitle)),
      owner(nullptr),
      seen_(other.seen_) {}

BcStTc& BcStTc::operator=(BcStTc&& other) noexcept {
    if (this == &other) return *this;
    BcStArray<BcStTcValue>::operator=(std::move(other));
    fileGuid = std::move(other.fileGuid);
    dataFilePath = std::move(other.dataFilePath);
    drawingTitle = std::move(other.drawingTitle);
    owner = nullptr;
    seen_ = other.seen_;
    return *this;
}

BcStTc::~BcStTc() = default;

void BcStTc::Init(const std::wstring& path, const std::wstring& title, const std::wstring& guid) {
    ForgetIfRebound(RecordAccess::Seen(*this), dataFilePath, path, fileGuid, guid);
    dataFilePath = path;
    drawingTitle = title;
    fileGuid = guid;
}

int BcStTc::WriteDataToFile() {
    if (!StartFileCall(dataFilePath)) return 0;
    if (!HasTitleAndGuid(dataFilePath, drawingTitle, fileGuid)) return 0;
    return WithDataDocument(dataFilePath, [this](DataDocument& d) {
        return WriteTcSection(*this, d) ? d.Save(dataFilePath) : 0;
    });
}

int BcStTc::GetDataFromFile() {
    if (!StartFileCall(dataFilePath)) return 0;
    if (!HasTitleAndGuid(dataFilePath, drawingTitle, fileGuid, true, false)) return 0;
    return NoSuchRecordUnlessRecorded(
        ReadDataDocument(dataFilePath, [this](DataDocument& d) { return ReadTcSection(*this, d); }), dataFilePath,
        "no title stamp of this drawing");
}

const BcStTcValue* BcStTc::GetPageItem() const {
    for (const BcStTcValue& v : *this)
        if (kestrix::EqualsNoCase(v.item, L"页次")) return &v;
    return nullptr;
}

std::wstring BcStTc::GetPageNumber() const {
    const BcStTcValue* item = GetPageItem();
    return item ? item->value : std::wstring();
}
