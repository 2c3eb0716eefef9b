/*
 * Builds the register and list tables from drawings in memory and turns a table into CSV text.
 * DrawingRegister and ListRows convert the drawings' wide strings to UTF-8 and wrap each value in
 * a Cell, whose isNumber flag later decides how it is treated. CsvText passes the header and the
 * rows through CsvLine, which adds the formula guard first and quotes second. No state is kept
 * between calls, and the entry pointers are dereferenced unchecked, so none may be null.
 */
#include "tables.h"

#include "folio_model.h"

#include <map>

namespace kestrix::tool {
namespace {

Cell Text(std::string text) { return Cell{std::move(text), false, 0}; }

// Keeps both forms: CSV and column widths use the text, a workbook cell uses the value.
Cell Number(std::string text, double value) { return Cell{std::move(text), true, value}; }

// Returns a reference into the entry, which must outlive its use.
const BcStRowDataS& RowsOf(const BcStFtInfo& entry, ListKind kind) {
    return kind == ListKind::kEquipment ? entry.sbTable.rows : entry.clTable.rows;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A sign, digits with at most one decimal point, and an optional exponent: what a spreadsheet
// reads as a number, not as a formula.
bool IsPlainNumber(const std::string& s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    // At least one digit is needed on either side of the point: ".5" and "5." pass, "-" and "." do
    // not.
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponent = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++exponent;
        if (exponent == 0) return false;
    }
    return i == s.size();
}

// A leading sign alone does not decide: "-5" is a plain number and stays as it is, while "+1+2"
// stops matching at the second sign and counts as a formula.
bool RunsAsFormula(const std::string& s) {
    if (s.empty() || std::string("=+-@\t\r").find(s[0]) == std::string::npos) return false;
    return !IsPlainNumber(s);
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void CsvLine(std::string& out, const std::vector<Cell>& cells, bool raw) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += ',';
        const Cell& c = cells[i];
        // The apostrophe goes on before quoting so that it lands inside the quotes: =A1,B1 becomes
        // "'=A1,B1".
        out += CsvField(!raw && !c.isNumber && RunsAsFormula(c.text) ? "'" + c.text : c.text);
    }
    out += "\r\n";
}

}  // namespace

Table DrawingRegister(const std::vector<const BcStFtInfo*>& entries) {
    Table t;
    t.header = {"File number", "Page",       "Title",      "Pieces", "A1 sheets",
                "Revision",    "Electronic file", "Local path", "Author", "Designer"};
    for (const BcStFtInfo* e : entries)
        t.rows.push_back({Text(U8(FullFileNumber(*e))), Text(U8(e->pageNumber)), Text(U8(e->docTitle)),
                          Number(IntText(e->pieces), e->pieces), Number(RealText(e->a1Sheets), e->a1Sheets),
                          Text(U8(e->revLabel)), Text(U8(e->electronicFileName)), Text(U8(e->localPath)),
                          Text(U8(e->drawAuthor)), Text(U8(e->drawDesigner))});
    return t;
}

Table ListRows(const std::vector<const BcStFtInfo*>& entries, ListKind kind, bool numberColumn) {
    // The first pass fixes the columns before any row is built. Lists naming A, B and then B, C
    // give A, B, C, with B at position 1 for both.
    std::vector<std::wstring> columns;
    std::map<std::wstring, std::size_t> position;
    for (const BcStFtInfo* e : entries)
        for (const std::wstring& name : RowsOf(*e, kind).columnNames)
            if (position.emplace(name, columns.size()).second) columns.push_back(name);

    Table t;
    if (numberColumn) t.header.emplace_back("File number");
    for (const std::wstring& c : columns) t.header.push_back(U8(c));
    const std::size_t first = numberColumn ? 1 : 0;
    for (const BcStFtInfo* e : entries) {
        const BcStRowDataS& rows = RowsOf(*e, kind);
        for (const BcStRowData& row : rows) {
            // Cells start out empty, so columns this list lacks need no further handling.
            std::vector<Cell> cells(first + columns.size());
            if (numberColumn) cells[0] = Text(U8(FullFileNumber(*e)));
            // Stops at the shorter of values and names, since a value without a name has no
            // column. The lookup cannot miss, as the first pass entered every name.
            for (int i = 0; i < row.values.GetSize() && i < rows.columnNames.GetSize(); ++i)
                cells[first + position.at(rows.columnNames[i])] = Text(U8(row.values[i]));
            t.rows.push_back(std::move(cells));
        }
    }
    return t;
}

std::string CsvText(const Table& table, bool raw) {
    std::string out;
    // Column names come from the data too, so they pass through the same formula guard as text
    // cells.
    std::vector<Cell> header;
    for (const std::string& h : table.header) header.push_back(Text(h));
    CsvLine(out, header, raw);
    for (const auto& row : table.rows) CsvLine(out, row, raw);
    return out;
}

}  // namespace kestrix::tool
