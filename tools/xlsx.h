// Workbooks: tables written as the sheets of an .xlsx file.
#pragma once

#include "tables.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrix::tool {

// The bytes of a workbook with one sheet per named table: the header row bold and frozen,
// every column as wide as its widest text, text cells stored as text and number cells as
// numbers. Throws std::runtime_error when the workbook cannot be made.
std::string Workbook(const std::vector<std::pair<std::string, Table>>& sheets);

}  // namespace kestrix::tool
