// The tables export writes as CSV or as workbook sheets: the drawing register and the rows of
// the equipment or material lists, each a header and rows of cells that know whether they are
// numbers.
#pragma once

#include <kestrix/folio.h>

#include <string>
#include <vector>

namespace kestrix::tool {

struct Cell {
    std::string text;
    // Pieces, A1 sheets and list values that are plain numbers: a spreadsheet keeps these as
    // numbers, everything else as text.
    bool isNumber = false;
    double number = 0;
};

struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<Cell>> rows;
};

enum class ListKind { kEquipment, kMaterial };

// One row per drawing: the full file number, page, title, pieces, A1 sheets, revision,
// electronic file, local path, author and designer.
Table DrawingRegister(const std::vector<const BcStFtInfo*>& entries);

// The rows of one kind of list. Lists of different drawings may name different columns: the
// header is their union in order of first appearance, and a row has an empty cell under a
// column its list does not have. With numberColumn a leading "File number" column names the
// drawing of every row. A value is a number cell when it is the plain decimal form of its
// number ("2", "36.5", "-4"), so that a spreadsheet can add them; "007", "1/2", "1.0" or
// "2e3" stay text, as written.
Table ListRows(const std::vector<const BcStFtInfo*>& entries, ListKind kind, bool numberColumn);

// The table as CSV (RFC 4180: CRLF line ends, fields with the delimiter, a quote or a line
// break quoted), fields parted by delimiter (',', ';' or a tab). Unless raw, a text cell that
// a spreadsheet would run as a formula (it starts with "=", "+", "-", "@", a tab or a carriage
// return, is not a plain number and not dashes alone) gets a leading apostrophe. With
// decimalComma, number cells are written with a decimal comma ("1,5"), as spreadsheets of
// such locales read numbers.
std::string CsvText(const Table& table, bool raw, char delimiter = ',', bool decimalComma = false);

}  // namespace kestrix::tool
