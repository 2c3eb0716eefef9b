// The fields of each selection record in their declared order, so that tests can fill,
// compare and print records of every kind the same way.
#pragma once

#include <kestrix/selection.h>

#include <string>
#include <vector>

namespace kestrix::test {

inline std::vector<std::wstring*> Members(BcStEqpMSelItem& i) {
    return {&i.pbsGuid, &i.itemGuid, &i.code, &i.name, &i.count};
}
inline std::vector<std::wstring*> Members(BcStPersonSelItem& i) {
    return {&i.userCode, &i.userName, &i.userNameEn};
}
inline std::vector<std::wstring*> Members(BcStPrjCodeSelItem& i) {
    return {&i.ttCode,   &i.ttName,   &i.prjCode,  &i.prjName, &i.prjNameEn,   &i.specCode,  &i.specName,
            &i.deptCode, &i.deptName, &i.pbsCode,  &i.pbsName, &i.docTypeCode, &i.customName};
}
inline std::vector<std::wstring*> Members(BcStDocTypeSelItem& i) { return {&i.code}; }
inline std::vector<std::wstring*> Members(BcStPBSSelItem& i) { return {&i.code, &i.name}; }
inline std::vector<std::wstring*> Members(BcStSpecSelItem& i) { return {&i.code, &i.name}; }
inline std::vector<std::wstring*> Members(BcStDeptSelItem& i) { return {&i.code, &i.name}; }

using Row = std::vector<std::wstring>;
using Rows = std::vector<Row>;

template <class Item>
Row Fields(const Item& item) {
    Row out;
    for (std::wstring* m : Members(const_cast<Item&>(item))) out.push_back(*m);
    return out;
}

template <class Item>
Rows RowsOf(const BcStArray<Item>& list) {
    Rows out;
    for (const Item& item : list) out.push_back(Fields(item));
    return out;
}

// A record whose fields hold the given texts, in field order.
template <class Item>
Item Make(const Row& values) {
    Item item;
    std::vector<std::wstring*> m = Members(item);
    for (std::size_t k = 0; k < m.size() && k < values.size(); ++k) *m[k] = values[k];
    return item;
}

// The seven lists of a reader, in member order.
inline std::vector<Rows> Snapshot(const BcStParaGet& p) {
    return {RowsOf(p.eqpMItems), RowsOf(p.personItems), RowsOf(p.prjCodeItems), RowsOf(p.docTypeItems),
            RowsOf(p.pbsItems),  RowsOf(p.specItems),   RowsOf(p.deptItems)};
}

// One earlier record in every list, to see which lists a read touched.
inline void FillSentinels(BcStParaGet& p) {
    const Row s(13, L"earlier");
    p.eqpMItems.Add(Make<BcStEqpMSelItem>(s));
    p.personItems.Add(Make<BcStPersonSelItem>(s));
    p.prjCodeItems.Add(Make<BcStPrjCodeSelItem>(s));
    p.docTypeItems.Add(Make<BcStDocTypeSelItem>(s));
    p.pbsItems.Add(Make<BcStPBSSelItem>(s));
    p.specItems.Add(Make<BcStSpecSelItem>(s));
    p.deptItems.Add(Make<BcStDeptSelItem>(s));
}

}  // namespace kestrix::test
