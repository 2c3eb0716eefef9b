// Workbooks: tables written as the sheets of an .xlsx file.
#pragma once

#include "tools/tables.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrix::tool {

// One sheet: its name and table, pageHeader at the top of each printed page, and the columns
// whose numbers a totals row under the table adds up (none: no totals row).
struct Sheet {
    std::string name;
    Table table;
    std::string pageHeader;
    std::vector<std::size_t> totals;
};

// The bytes of a workbook with one sheet per table: the header row bold, frozen and with an
// autofilter, every column as wide as its widest text, text cells stored as text and number
// cells as numbers; printed in landscape on A4 (A3 for a wide table), one page wide, the
// header row on every page, "Page N of M" at the foot. A text longer than a cell holds
// (32,767 characters) is cut, ending with "…", and warnings gets a line naming the sheet, the
// row's drawing (its first cell) and the column. Throws std::runtime_error when the workbook
// cannot be made.
std::string Workbook(const std::vector<Sheet>& sheets, std::vector<std::string>& warnings);

}  // namespace kestrix::tool
