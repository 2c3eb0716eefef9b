// Workbooks: tables written as the sheets of an .xlsx file.
#pragma once

#include "tables.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrix::tool {

// One sheet: its name and table; a sheet set up for print prints in landscape, fit to the
// page's width, the header row on every page and pageHeader at the top of each.
struct Sheet {
    std::string name;
    Table table;
    bool forPrint = false;
    std::string pageHeader;
};

// The bytes of a workbook with one sheet per table: the header row bold and frozen, every
// column as wide as its widest text, text cells stored as text and number cells as numbers.
// Throws std::runtime_error when the workbook cannot be made.
std::string Workbook(const std::vector<Sheet>& sheets);

}  // namespace kestrix::tool
