// BcStParaGet: the reader of selection files, one reading procedure driven by a table that
// names, per kind of selection file, its section element, the entry attributes in field order
// and the list they fill.
#include <kestrix/selection.h>

#include "datafile/data_document.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

const char* const kEntry = "ITEMSEL";

template <class Item>
struct Field {
    const char* attribute;
    std::wstring Item::*member;
};

template <class Item, std::size_t N>
struct Kind {
    const char* section;
    std::array<Field<Item>, N> fields;
    BcStArray<Item> BcStParaGet::*list;
};

template <class Item, class... F>
constexpr Kind<Item, sizeof...(F)> MakeKind(const char* section, BcStArray<Item> BcStParaGet::*list,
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

constexpr auto kEqpM = MakeKind("EQPMSEL", &BcStParaGet::eqpMItems,
    Field<Eqp>{"PBS_GUID", &Eqp::pbsGuid}, Field<Eqp>{"ITM_GUID", &Eqp::itemGuid},
    Field<Eqp>{"CODE", &Eqp::code}, Field<Eqp>{"NAME", &Eqp::name}, Field<Eqp>{"COUNT", &Eqp::count});

constexpr auto kPerson = MakeKind("PERSONSEL", &BcStParaGet::personItems,
    Field<Person>{"USERCODE", &Person::userCode}, Field<Person>{"USERNAME", &Person::userName},
    Field<Person>{"EUSERNAME", &Person::userNameEn});

constexpr auto kPrjCode = MakeKind("PRJCODESEL", &BcStParaGet::prjCodeItems,
    Field<Prj>{"TTCODE", &Prj::ttCode}, Field<Prj>{"TTNAME", &Prj::ttName},
    Field<Prj>{"PRJCODE", &Prj::prjCode}, Field<Prj>{"PRJNAME", &Prj::prjName},
    Field<Prj>{"EPRJNAME", &Prj::prjNameEn}, Field<Prj>{"SPECCODE", &Prj::specCode},
    Field<Prj>{"SPECNAME", &Prj::specName}, Field<Prj>{"DEPTCODE", &Prj::deptCode},
    Field<Prj>{"DEPTNAME", &Prj::deptName}, Field<Prj>{"PBSCODE", &Prj::pbsCode},
    Field<Prj>{"PBSNAME", &Prj::pbsName}, Field<Prj>{"DOCTYPECODE", &Prj::docTypeCode},
    Field<Prj>{"CUSTOMNAME", &Prj::customName});

constexpr auto kDocType = MakeKind("DOCTYPESEL", &BcStParaGet::docTypeItems,
    Field<Doc>{"CODE", &Doc::code});

constexpr auto kPbs = MakeKind("PBSSEL", &BcStParaGet::pbsItems,
    Field<Pbs>{"CODE", &Pbs::code}, Field<Pbs>{"NAME", &Pbs::name});

constexpr auto kSpec = MakeKind("SPECSEL", &BcStParaGet::specItems,
    Field<Spec>{"CODE", &Spec::code}, Field<Spec>{"NAME", &Spec::name});

constexpr auto kDept = MakeKind("DEPTSEL", &BcStParaGet::deptItems,
    Field<Dept>{"CODE", &Dept::code}, Field<Dept>{"NAME", &Dept::name});

template <class Item, std::size_t N>
int Read(BcStParaGet& self, const Kind<Item, N>& kind, const std::wstring& path) {
    if (!kestrix::detail::StartFileCall(path)) return 0;
    kestrix::detail::DataDocument d;
    if (!d.Load(path)) return 0;
    // The entries of the file's first section of that name.
    kestrix::detail::Element section = d.Root().Child(kind.section);
    if (!section) return kestrix::detail::RefuseNotDataFile(path, std::string("no ") + kind.section + " under its root");
    // The records go into a fresh array that replaces the list at the end, so a failure
    // part way (out of memory) leaves the earlier records rather than half a file.
    BcStArray<Item> fresh;
    section.ForEachChild(kEntry, [&](kestrix::detail::Element entry) {
        Item item;
        for (const Field<Item>& field : kind.fields) item.*field.member = entry.Get(field.attribute);
        fresh.Add(item);
    });
    BcStArray<Item>& list = self.*kind.list;
    list = std::move(fresh);
    return list.GetSize();
}

}  // namespace

BcStParaGet::BcStParaGet() = default;
BcStParaGet::~BcStParaGet() = default;

int BcStParaGet::ReadEqpMSelInfo(const std::wstring& path) { return Read(*this, kEqpM, path); }
int BcStParaGet::ReadPersonSelInfo(const std::wstring& path) { return Read(*this, kPerson, path); }
int BcStParaGet::ReadPrjCodeSelInfo(const std::wstring& path) { return Read(*this, kPrjCode, path); }
int BcStParaGet::ReadDocTypeSelInfo(const std::wstring& path) { return Read(*this, kDocType, path); }
int BcStParaGet::ReadPBSSelInfo(const std::wstring& path) { return Read(*this, kPbs, path); }
int BcStParaGet::ReadSpecSelInfo(const std::wstring& path) { return Read(*this, kSpec, path); }
int BcStParaGet::ReadDeptSelInfo(const std::wstring& path) { return Read(*this, kDept, path); }
