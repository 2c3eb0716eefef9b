// The sibling stand-in's table object: filled row by row, read back in order.
#include <bcnuvo/bcnuvo.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

BcStStringArray Row(const wchar_t* text) {
    BcStStringArray a;
    a.Add(text);
    return a;
}

// The first cell is enough to show row order, since Row builds rows of a single cell.
std::vector<std::wstring> FirstCells(const BcNuvoC3& table) {
    std::vector<std::wstring> out;
    for (int i = 0; i < table.GetRowCount(); ++i) out.push_back(table.GetRow(i)[0]);
    return out;
}

TEST(Table, AppendInsertAndEnd) {
    BcNuvoC3 table;
    BcStStringArray a = Row(L"a"), b = Row(L"b"), c = Row(L"c"), d = Row(L"d"), e = Row(L"e");
    table.SCA();
    EXPECT_EQ(table.JZR(a), 1);
    EXPECT_EQ(table.JZR(b), 2);
    // The result is the new row count, not the position: c goes in at 0, yet the call returns 3.
    EXPECT_EQ(table.CZR(c, 0), 3);
    EXPECT_EQ(table.CZR(d, 3), 4);   // one past the end appends
    EXPECT_EQ(table.CZR(e, -1), 5);  // so does a negative position
    EXPECT_EQ(table.QTLCD(), 5);
    // c went in ahead of a and b, while d at position 3 of three rows and e at -1 both landed
    // last.
    EXPECT_EQ(FirstCells(table), (std::vector<std::wstring>{L"c", L"a", L"b", L"d", L"e"}));
}

TEST(Table, StartEmptiesAndRowsAreCopies) {
    BcNuvoC3 table;
    BcStStringArray a = Row(L"a");
    table.JZR(a);
    // Changing the array after it was added would show up in row 0 if the table only referred to
    // it.
    a[0] = L"changed";
    EXPECT_EQ(table.GetRow(0)[0], L"a");
    table.SCA();
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.QTLCD(), 0);
}

TEST(Table, GetRowOutsideTheRowsThrows) {
    BcNuvoC3 table;
    BcStStringArray a = Row(L"a");
    table.JZR(a);
    // With one row only index 0 is valid, so 1 is the nearest miss above and -1 the nearest below.
    EXPECT_THROW(table.GetRow(1), std::out_of_range);
    EXPECT_THROW(table.GetRow(-1), std::out_of_range);
}

}  // namespace
