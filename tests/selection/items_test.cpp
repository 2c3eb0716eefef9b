// The seven selection records: empty when made, fields in their order, independent copies.
#include "selection/selection_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kestrix::test::Fields;
using kestrix::test::Make;
using kestrix::test::Members;
using kestrix::test::Row;

// The counts are written out here, not taken from Members(), so a field added to or dropped from
// that list fails the size comparison in the tests until both agree. The primary template has no
// body: a record type without a specialization does not compile.
template <class Item>
struct Traits;
template <> struct Traits<BcStEqpMSelItem> { static constexpr int kFields = 5; };
template <> struct Traits<BcStPersonSelItem> { static constexpr int kFields = 3; };
template <> struct Traits<BcStPrjCodeSelItem> { static constexpr int kFields = 13; };
template <> struct Traits<BcStDocTypeSelItem> { static constexpr int kFields = 1; };
template <> struct Traits<BcStPBSSelItem> { static constexpr int kFields = 2; };
template <> struct Traits<BcStSpecSelItem> { static constexpr int kFields = 2; };
template <> struct Traits<BcStDeptSelItem> { static constexpr int kFields = 2; };

// Distinct texts, one per field, Chinese and long enough to live outside small-string storage.
Row Sample(int n, const std::wstring& tag) {
    Row r;
    // Sample(2, L"src") gives "src字段0" and "src字段1", each followed by forty x. The index tells
    // fields apart and the tag tells records apart, so swapped or stale fields show in a
    // comparison.
    for (int k = 0; k < n; ++k) r.push_back(tag + L"字段" + std::to_wstring(k) + std::wstring(40, L'x'));
    return r;
}

template <class Item>
class SelItemTest : public ::testing::Test {};

using ItemTypes = ::testing::Types<BcStEqpMSelItem, BcStPersonSelItem, BcStPrjCodeSelItem, BcStDocTypeSelItem,
                                   BcStPBSSelItem, BcStSpecSelItem, BcStDeptSelItem>;
// Every TYPED_TEST below runs once for each type in ItemTypes. A type added there also needs a
// Traits specialization and a Members overload.
TYPED_TEST_SUITE(SelItemTest, ItemTypes);

TYPED_TEST(SelItemTest, MadeEmptyWithFieldsInDeclaredOrder) {
    TypeParam item;
    EXPECT_EQ(Fields(item), Row(Traits<TypeParam>::kFields, L""));
    // Members declared in the listed order sit at rising addresses.
    std::vector<std::wstring*> m = Members(item);
    // A record with one field, BcStDocTypeSelItem, has no pair to compare and skips the loop.
    for (std::size_t k = 1; k < m.size(); ++k)
        EXPECT_LT(reinterpret_cast<const char*>(m[k - 1]), reinterpret_cast<const char*>(m[k])) << "field " << k;
}

TYPED_TEST(SelItemTest, CopyConstructionGivesAnIndependentEqualRecord) {
    const int n = Traits<TypeParam>::kFields;
    const TypeParam source = Make<TypeParam>(Sample(n, L"src"));
    TypeParam copy(source);
    EXPECT_EQ(Fields(copy), Fields(source));

    // Members points into copy itself, so this edits its fields in place; storage shared with
    // source would show the suffix there.
    for (std::wstring* field : Members(copy)) *field += L"-changed";
    EXPECT_EQ(Fields(source), Sample(n, L"src"));
}

TYPED_TEST(SelItemTest, AssignmentReplacesEveryFieldAndReturnsTheTarget) {
    const int n = Traits<TypeParam>::kFields;
    const TypeParam source = Make<TypeParam>(Sample(n, L"src"));
    // The old texts are longer than the new ones, so a skipped field or a leftover tail would make
    // the comparison fail.
    TypeParam target = Make<TypeParam>(Sample(n, L"old-and-longer-than-the-source"));
    TypeParam& result = (target = source);
    EXPECT_EQ(&result, &target);
    EXPECT_EQ(Fields(target), Fields(source));

    *Members(target).front() = L"changed";
    EXPECT_EQ(Fields(source), Sample(n, L"src"));

    // Assigning an empty record empties the target.
    target = TypeParam();
    EXPECT_EQ(Fields(target), Row(n, L""));
}

TYPED_TEST(SelItemTest, SelfAssignmentKeepsEveryField) {
    const int n = Traits<TypeParam>::kFields;
    TypeParam item = Make<TypeParam>(Sample(n, L"self"));
    // Through the reference both sides are the same object, without the warning some compilers
    // give for a plain item = item. An assignment that cleared its target first would lose the
    // texts here.
    TypeParam& alias = item;
    TypeParam& result = (item = alias);
    EXPECT_EQ(&result, &item);
    EXPECT_EQ(Fields(item), Sample(n, L"self"));
}

TEST(EqpMSelItemTest, SelfAssignmentKeepsAllFiveFields) {
    BcStEqpMSelItem item;
    item.pbsGuid = L"{5B0C2D4E-0000-4000-8000-000000000001}";
    item.itemGuid = L"{5B0C2D4E-0000-4000-8000-000000000002}";
    item.code = L"PUMP-01";
    item.name = L"给水泵";
    item.count = L"007.50";
    BcStEqpMSelItem& alias = item;
    item = alias;
    EXPECT_EQ(Fields(item), (Row{L"{5B0C2D4E-0000-4000-8000-000000000001}", L"{5B0C2D4E-0000-4000-8000-000000000002}",
                                 L"PUMP-01", L"给水泵", L"007.50"}));
}

}  // namespace
