#include "tools/xlsx.h"

#include "tools/files.h"
#include "tools/scratch.h"
#include "tools/text.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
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

// The most characters a workbook cell holds.
constexpr std::size_t kCellMost = 32767;

// text cut to fit a cell, ending with "…"; its length in characters when it was cut, else 0.
std::size_t FitCell(std::string& text) {
    if (text.size() <= kCellMost) return 0;  // bytes: never fewer than characters
    std::size_t characters = 0, cut = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (characters == kCellMost - 1) cut = i;
        ++characters;
    }
    if (characters <= kCellMost) return 0;
    text.resize(cut);
    text += "\u2026";
    return characters;
}

std::string Thousands(std::size_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// "A1"-style name of a cell.
std::string CellName(std::size_t row, std::size_t column) {
    std::string letters;
    for (std::size_t c = column + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

void WriteSheet(lxw_workbook* book, lxw_format* bold, const Sheet& s, std::vector<std::string>& warnings) {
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
            if (cell.isNumber) {
                Check(worksheet_write_number(sheet, row, col, cell.number, nullptr), where);
            } else if (!cell.text.empty()) {
                std::string text = cell.text;
                if (const std::size_t had = FitCell(text)) {
                    const std::string drawing = table.rows[r].empty() ? std::string() : table.rows[r][0].text;
                    const std::string column = c < table.header.size() ? table.header[c] : std::to_string(c + 1);
                    warnings.push_back("sheet " + name + ", drawing " + drawing + ": " + column + " has " +
                                       Thousands(had) + " characters, more than a workbook cell holds (" +
                                       Thousands(kCellMost) + "); cut, ending with \u2026");
                }
                Check(worksheet_write_string(sheet, row, col, text.c_str(), nullptr), where);
            }
        }
    }
    double width = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        width += ColumnWidth(table, c);
        Check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), ColumnWidth(table, c),
                                   nullptr),
              "sheet " + name + ", column width");
    }
    const std::size_t last = table.rows.size();  // the last table row, the header being row 0
    if (!s.totals.empty() && !table.rows.empty()) {
        // Sums of the rows the filter shows, computed here too for readers that do not calculate.
        const auto row = static_cast<lxw_row_t>(last + 1);
        Check(worksheet_write_string(sheet, row, 0, "Total", bold), "sheet " + name + ", totals");
        for (std::size_t c : s.totals) {
            double sum = 0;
            for (const auto& cells : table.rows)
                if (c < cells.size() && cells[c].isNumber) sum += cells[c].number;
            sum = std::round(sum * 10000) / 10000;
            const std::string formula = "=SUBTOTAL(109," + CellName(1, c) + ":" + CellName(last, c) + ")";
            Check(worksheet_write_formula_num(sheet, row, static_cast<lxw_col_t>(c), formula.c_str(), bold, sum),
                  "sheet " + name + ", totals");
        }
    }
    worksheet_freeze_panes(sheet, 1, 0);
    if (columns > 0)
        Check(worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(last), static_cast<lxw_col_t>(columns - 1)),
              "sheet " + name + ", autofilter");
    worksheet_set_landscape(sheet);
    // A3 where an A4 page would shrink the text too far.
    worksheet_set_paper(sheet, width > 180 ? 8 : 9);
    worksheet_fit_to_pages(sheet, 1, 0);  // one page wide, as many long as it takes
    Check(worksheet_repeat_rows(sheet, 0, 0), "sheet " + name + ", header row on every page");
    // A header longer than a page header takes is left out rather than failing the workbook.
    if (!s.pageHeader.empty()) worksheet_set_header(sheet, HeaderText(s.pageHeader).c_str());
    worksheet_set_footer(sheet, "&CPage &P of &N");
}

}  // namespace

std::string Workbook(const std::vector<Sheet>& sheets, std::vector<std::string>& warnings) {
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
        for (const Sheet& sheet : sheets) WriteSheet(book, bold, sheet, warnings);
    } catch (...) {
        // Closing is the only way to free the workbook; what it writes goes with the folder.
        workbook_close(book);
        throw;
    }
    Check(workbook_close(book), "cannot write the workbook");
    return ReadInput(file);
}

}  // namespace kestrix::tool
