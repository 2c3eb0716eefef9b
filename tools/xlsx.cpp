#include "xlsx.h"

#include "files.h"
#include "scratch.h"
#include "text.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>


namespace kestrix::tool {
namespace {

void Check(lxw_error error, const std::string& what) {
    if (error != LXW_NO_ERROR) throw std::runtime_error(what + ": " + lxw_strerror(error));
}

// Column width in characters: the widest display width in the column and a little room,
// within what a spreadsheet allows.
double ColumnWidth(const Table& table, std::size_t column) {
    int widest = column < table.header.size() ? DisplayWidth(table.header[column]) : 0;
    for (const auto& row : table.rows)
        if (column < row.size()) widest = std::max(widest, DisplayWidth(row[column].text));
    return std::min(widest + 2, 255);
}

// The text as a page header shows it: "&" starts a code there, "&&" is one ampersand.
std::string HeaderText(const std::string& text) {
    std::string out = "&C";
    for (char c : text) out += c == '&' ? std::string("&&") : std::string(1, c);
    return out;
}

void WriteSheet(lxw_workbook* book, lxw_format* bold, const Sheet& s) {
    const std::string& name = s.name;
    const Table& table = s.table;
    lxw_worksheet* sheet = workbook_add_worksheet(book, name.c_str());
    if (sheet == nullptr) throw std::runtime_error("cannot add the sheet " + name);
    std::size_t columns = table.header.size();
    for (const auto& row : table.rows) columns = std::max(columns, row.size());
    if (columns > LXW_COL_MAX || table.rows.size() + 1 > LXW_ROW_MAX)
        throw std::runtime_error("the sheet " + name + " has more rows or columns than a workbook holds");
    for (std::size_t c = 0; c < table.header.size(); ++c)
        Check(worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), table.header[c].c_str(), bold),
              "sheet " + name + ", header");
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            const Cell& cell = table.rows[r][c];
            const auto col = static_cast<lxw_col_t>(c);
            const std::string where = "sheet " + name + ", row " + std::to_string(r + 2);
            if (cell.isNumber) Check(worksheet_write_number(sheet, row, col, cell.number, nullptr), where);
            else if (!cell.text.empty()) Check(worksheet_write_string(sheet, row, col, cell.text.c_str(), nullptr), where);
        }
    }
    for (std::size_t c = 0; c < columns; ++c)
        Check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), ColumnWidth(table, c),
                                   nullptr),
              "sheet " + name + ", column width");
    worksheet_freeze_panes(sheet, 1, 0);
    if (s.forPrint) {
        worksheet_set_landscape(sheet);
        worksheet_fit_to_pages(sheet, 1, 0);  // one page wide, as many long as it takes
        Check(worksheet_repeat_rows(sheet, 0, 0), "sheet " + name + ", header row on every page");
        // A header longer than a page header takes is left out rather than failing the workbook.
        if (!s.pageHeader.empty()) worksheet_set_header(sheet, HeaderText(s.pageHeader).c_str());
    }
}

}  // namespace

std::string Workbook(const std::vector<Sheet>& sheets) {
    ScratchFolder scratch;
    const std::string file = (scratch.path() / "book.xlsx").string();
    const std::string tmpdir = scratch.path().string();
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(tmpdir.c_str());
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    if (book == nullptr) throw std::runtime_error("cannot start a workbook");
    try {
        lxw_format* bold = workbook_add_format(book);
        if (bold == nullptr) throw std::runtime_error("cannot make a bold format");
        format_set_bold(bold);
        for (const Sheet& sheet : sheets) WriteSheet(book, bold, sheet);
    } catch (...) {
        // Closing is the only way to free the workbook; what it writes goes with the folder.
        workbook_close(book);
        throw;
    }
    Check(workbook_close(book), "cannot write the workbook");
    return ReadInput(file);
}

}  // namespace kestrix::tool
