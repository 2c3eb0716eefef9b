// BcStParaGet: the reader of selection files, one reading procedure driven by a table that
// names, per kind of selection file, its section element and the list it fills; the entry
// attributes come from the table of fields.
#include <kestrix/selection.h>

#include "datafile/data_document.h"
#include "fields/stored_value.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kEntry = "ITEMSEL";

// A kind of selection file: its section element and the list it fills; the entry attributes
// are the item's fields in the table of fields.
template <class Item>
struct Kind {
    const char* section;
    BcStArray<Item> BcStParaGet::*list;
};

constexpr Kind<BcStEqpMSelItem> kEqpM{"EQPMSEL", &BcStParaGet::eqpMItems};
constexpr Kind<BcStPersonSelItem> kPerson{"PERSONSEL", &BcStParaGet::personItems};
constexpr Kind<BcStPrjCodeSelItem> kPrjCode{"PRJCODESEL", &BcStParaGet::prjCodeItems};
constexpr Kind<BcStDocTypeSelItem> kDocType{"DOCTYPESEL", &BcStParaGet::docTypeItems};
constexpr Kind<BcStPBSSelItem> kPbs{"PBSSEL", &BcStParaGet::pbsItems};
constexpr Kind<BcStSpecSelItem> kSpec{"SPECSEL", &BcStParaGet::specItems};
constexpr Kind<BcStDeptSelItem> kDept{"DEPTSEL", &BcStParaGet::deptItems};

template <class Item>
int Read(BcStParaGet& self, const Kind<Item>& kind, const std::wstring& path) {
    if (!kestrix::detail::StartFileCall(path)) return 0;
    kestrix::detail::DataDocument d;
    if (!d.Load(path)) return 0;
    // The entries of the file's first section of that name.
    kestrix::detail::Element section = d.Root().Child(kind.section);
    if (!section) return kestrix::detail::RefuseNotDataFile(path, std::string("no ") + kind.section + " under its root");
    // The records go into a fresh array that replaces the list at the end, so a failure
    // part way (out of memory) leaves the earlier records rather than half a file.
    BcStArray<Item> fresh;
    const auto fields = kestrix::fields::FieldsOf<Item>();
    const std::vector<std::string>& attributes = kestrix::fields::StoredNames<Item>();
    section.ForEachChild(kEntry, [&](kestrix::detail::Element entry) {
        Item item;
        for (std::size_t i = 0; i < fields.size(); ++i) *fields[i].text(item) = entry.Get(attributes[i].c_str());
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
