// BcStPbsInfo, BcStWlInfo: the PBS and material-item records, each a property list under a
// record element that the caller's node holds.
#include <kestrix/lists.h>

#include "datafile/data_document.h"

#include <cstddef>

namespace {

// Ties a property key to the string member that holds its value. WriteRecord and ReadRecord both
// walk the same table of these, so one new row makes a member both written and read.
template <class Record>
struct Field {
    const wchar_t* key;
    std::wstring Record::*member;
};

// Row order is the order in which the keys are handed to the writer. Keys must differ by more than
// letter case, because the reader ignores case and stops at the first matching row.
const Field<BcStPbsInfo> kPbsFields[] = {
    {L"InSideID", &BcStPbsInfo::inSideId},
    {L"PBSTopWlID", &BcStPbsInfo::pbsTopWlId},
    {L"StructType", &BcStPbsInfo::structType},
    {L"StructName", &BcStPbsInfo::structName},
};

const Field<BcStWlInfo> kWlFields[] = {
    {L"WlID", &BcStWlInfo::wlId},
    {L"WlName", &BcStWlInfo::wlName},
    {L"WlDesc", &BcStWlInfo::wlDesc},
    {L"Factory", &BcStWlInfo::factory},
    {L"UserWlStyle", &BcStWlInfo::userWlStyle},
    {L"WlStyleID", &BcStWlInfo::wlStyleId},
    {L"WlType", &BcStWlInfo::wlType},
    {L"ParentWlStyleID", &BcStWlInfo::parentWlStyleId},
};

// N is deduced from the table, so a table can grow without a count to update. Only the tree under
// parent is worked on; saving doc is left to the caller.
template <class Record, std::size_t N>
int WriteRecord(const Record& record, const Field<Record> (&fields)[N], const char* elementName,
                BcStDomXmlDocument& doc, BcStDomXmlNode& parent) {
    if (!doc.IsValid() || !parent.IsValid()) return 0;
    kestrix::detail::Element element = kestrix::detail::HostParent(doc, parent).Append(elementName);
    BcStStringArray keys;
    BcStStringArray values;
    // Both arrays grow in the same pass, so equal indexes belong together: for kPbsFields, keys[1]
    // is "PBSTopWlID" and values[1] is pbsTopWlId. Empty members are added too.
    for (const Field<Record>& f : fields) {
        keys.Add(f.key);
        values.Add(record.*f.member);
    }
    return kestrix::detail::WritePropertyList(element, keys, values);
}

// The names of the property list and its items as the record's format gives them, then as
// the shared property-list writer (and so WriteDataToFile) spells them; the reader takes both.
struct Spelling {
    const char* list;
    const char* item;
};
const Spelling kSpellings[] = {{"Properties", "Property"}, {"properties", "property"}};

// Overwrites just the members whose keys turn up in the list; the others keep what they held
// before, so a reused record can mix old and new values.
template <class Record, std::size_t N>
int ReadRecord(Record& record, const Field<Record> (&fields)[N], const char* elementName, BcStDomXmlDocument& doc,
               BcStDomXmlNode& parent) {
    if (!doc.IsValid() || !parent.IsValid()) return 0;
    const kestrix::detail::Element element = kestrix::detail::HostElement(parent);
    for (const Spelling& spelling : kSpellings) {
        kestrix::detail::Element list = element.Find({elementName, spelling.list});
        // The second spelling is tried only when the first list is absent. An empty "Properties"
        // list still ends the search with 1 and changes no member.
        if (!list) continue;
        list.ForEachChild(spelling.item, [&](kestrix::detail::Element item) {
            const std::wstring key = item.Get("key");
            for (const Field<Record>& f : fields) {
                // A key stored as "wlid" still fills wlId. Unknown keys match no row and are
                // skipped; a repeated key overwrites the value taken earlier.
                if (kestrix::EqualsNoCase(key, f.key)) {
                    record.*f.member = item.Get("value");
                    break;
                }
            }
        });
        return 1;
    }
    return 0;
}

}  // namespace

BcStPbsInfo::BcStPbsInfo() = default;
BcStPbsInfo::BcStPbsInfo(const BcStPbsInfo& other) = default;
BcStPbsInfo& BcStPbsInfo::operator=(const BcStPbsInfo& other) = default;
BcStPbsInfo::~BcStPbsInfo() = default;

// Stores the path only; the read and write below work on the doc and parent they are given.
void BcStPbsInfo::Init(const std::wstring& text) { dataFilePath = text; }

int BcStPbsInfo::WriteDataToFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent) const {
    return WriteRecord(*this, kPbsFields, "PBSInfo", doc, parent);
}

int BcStPbsInfo::GetDataFromFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent) {
    return ReadRecord(*this, kPbsFields, "PBSInfo", doc, parent);
}

BcStWlInfo::BcStWlInfo() = default;
BcStWlInfo::BcStWlInfo(const BcStWlInfo& other) = default;
BcStWlInfo& BcStWlInfo::operator=(const BcStWlInfo& other) = default;
BcStWlInfo::~BcStWlInfo() = default;

int BcStWlInfo::WriteDataToFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent) const {
    return WriteRecord(*this, kWlFields, "WlInfo", doc, parent);
}

int BcStWlInfo::GetDataFromFile(BcStDomXmlDocument& doc, BcStDomXmlNode& parent) {
    return ReadRecord(*this, kWlFields, "WlInfo", doc, parent);
}
