// BcStParaGet: one reading procedure, driven by a table that names, per kind of
// selection file, its section element, the entry attributes in field order and the list
// they fill.
#include <kestrix/selection.h>
#include <kestrix/xml.h>

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace {

const wchar_t* const kEntry = L"ITEMSEL";

template <class Item>
struct Field {
    const wchar_t* attribute;
    std::wstring Item::*member;
};

template <class Item, std::size_t N>
struct Kind {
    const wchar_t* section;
    std::array<Field<Item>, N> fields;
    BcStArray<Item> BcStParaGet::*list;
};

template <class Item, class... F>
constexpr Kind<Item, sizeof...(F)> MakeKind(const wchar_t* section, BcStArray<Item> BcStParaGet::*list,
                                            F... fields) {
    return {section, {fields...}, list};
}

using Eqp = BcStEqpMSelItem;
using Person = BcStPersonSelItem;
using Prj = BcStPrjCodeSelItem;
using Doc = BcStDocTypeSelItem;
using Pbs = BcStPBSSelItem;
using Spec = BcStSpecSelItem;
using Dept = BcStDeptSelItem;

constexpr auto kEqpM = MakeKind(L"EQPMSEL", &BcStParaGet::eqpMItems,
    Field<Eqp>{L"PBS_GUID", &Eqp::pbsGuid}, Field<Eqp>{L"ITM_GUID", &Eqp::itemGuid},
    Field<Eqp>{L"CODE", &Eqp::code}, Field<Eqp>{L"NAME", &Eqp::name}, Field<Eqp>{L"COUNT", &Eqp::count});

constexpr auto kPerson = MakeKind(L"PERSONSEL", &BcStParaGet::personItems,
    Field<Person>{L"USERCODE", &Person::userCode}, Field<Person>{L"USERNAME", &Person::userName},
    Field<Person>{L"EUSERNAME", &Person::userNameEn});

constexpr auto kPrjCode = MakeKind(L"PRJCODESEL", &BcStParaGet::prjCodeItems,
    Field<Prj>{L"TTCODE", &Prj::ttCode}, Field<Prj>{L"TTNAME", &Prj::ttName},
    Field<Prj>{L"PRJCODE", &Prj::prjCode}, Field<Prj>{L"PRJNAME", &Prj::prjName},
    Field<Prj>{L"EPRJNAME", &Prj::prjNameEn}, Field<Prj>{L"SPECCODE", &Prj::specCode},
    Field<Prj>{L"SPECNAME", &Prj::specName}, Field<Prj>{L"DEPTCODE", &Prj::deptCode},
    Field<Prj>{L"DEPTNAME", &Prj::deptName}, Field<Prj>{L"PBSCODE", &Prj::pbsCode},
    Field<Prj>{L"PBSNAME", &Prj::pbsName}, Field<Prj>{L"DOCTYPECODE", &Prj::docTypeCode},
    Field<Prj>{L"CUSTOMNAME", &Prj::customName});

constexpr auto kDocType = MakeKind(L"DOCTYPESEL", &BcStParaGet::docTypeItems,
    Field<Doc>{L"CODE", &Doc::code});

constexpr auto kPbs = MakeKind(L"PBSSEL", &BcStParaGet::pbsItems,
    Field<Pbs>{L"CODE", &Pbs::code}, Field<Pbs>{L"NAME", &Pbs::name});

constexpr auto kSpec = MakeKind(L"SPECSEL", &BcStParaGet::specItems,
    Field<Spec>{L"CODE", &Spec::code}, Field<Spec>{L"NAME", &Spec::name});

constexpr auto kDept = MakeKind(L"DEPTSEL", &BcStParaGet::deptItems,
    Field<Dept>{L"CODE", &Dept::code}, Field<Dept>{L"NAME", &Dept::name});

// The entries of the file's first section of that name, or nothing when the read stops
// before the section is found. The list keeps the loaded document alive.
std::optional<BcStDomNodeList> SelectEntries(const std::wstring& path, const wchar_t* section) {
    if (path.empty()) return std::nullopt;
    BcStDomXmlDocument doc;
    if (!doc.Load(path)) return std::nullopt;
    BcStDomXmlNode root(doc.GetDocumentElement(), 1);
    if (!root.IsValid()) return std::nullopt;
    BcStDomXmlNode sectionNode(root.SelectSingleNode(section), 1);
    if (!sectionNode.IsValid()) return std::nullopt;
    return sectionNode.SelectNodes(kEntry);
}

template <class Item, std::size_t N>
int Read(BcStParaGet& self, const Kind<Item, N>& kind, const std::wstring& path) {
    std::optional<BcStDomNodeList> entries = SelectEntries(path, kind.section);
    if (!entries) return 0;
    // Raises the invalid-pointer error when no list came back.
    const int length = entries->length();
    // The records go into a fresh array that replaces the list at the end, so a failure
    // part way (out of memory) leaves the earlier records rather than half a file.
    BcStArray<Item> fresh;
    for (int i = 0; i < length; ++i) {
        BcStDomXmlNode entry(entries->item(i), 1);
        if (!entry.IsValid()) continue;
        Item item;
        for (const Field<Item>& field : kind.fields) item.*field.member = entry.GetAttribute(field.attribute);
        fresh.Add(item);
    }
    BcStArray<Item>& list = self.*kind.list;
    list = std::move(fresh);
    return list.GetSize();
}

}  // namespace

BcStParaGet::BcStParaGet() = default;
BcStParaGet::~BcStParaGet() = default;

// The public readers differ only in the table they pass, which fixes both the section looked for
// and the list replaced.
int BcStParaGet::ReadEqpMSelInfo(const std::wstring& path) { return Read(*this, kEqpM, path); }
int BcStParaGet::ReadPersonSelInfo(const std::wstring& path) { return Read(*this, kPerson, path); }
int BcStParaGet::ReadPrjCodeSelInfo(const std::wstring& path) { return Read(*this, kPrjCode, path); }
int BcStParaGet::ReadDocTypeSelInfo(const std::wstring& path) { return Read(*this, kDocType, path); }
int BcStParaGet::ReadPBSSelInfo(const std::wstring& path) { return Read(*this, kPbs, path); }
int BcStParaGet::ReadSpecSelInfo(const std::wstring& path) { return Read(*this, kSpec, path); }
int BcStParaGet::ReadDeptSelInfo(const std::wstring& path) { return Read(*this, kDept, path); }
