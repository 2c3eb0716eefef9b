/*
 * Builds tables of cells from drawings and writes tables as CSV. DrawingRegister and ListRows
 * settle for each cell whether it is a number, the first by the kind of the field, the second by
 * the form of the text. CsvText relies on that flag for the decimal comma and the formula guard,
 * then quotes each field as needed. Nothing is kept between calls.
 */
#include "tools/tables.h"

#include "tools/folio_model.h"

#include <charconv>
#include <cmath>
#include <map>
#include <string_view>
#include <system_error>

namespace kestrix::tool {
namespace {

Cell Text(std::string text) { return Cell{std::move(text), false, 0}; }

Cell Number(std::string text, double value) { return Cell{std::move(text), true, value}; }

const BcStRowDataS& RowsOf(const BcStFtInfo& entry, ListKind kind) {
    return kind == ListKind::kEquipment ? entry.sbTable.rows : entry.clTable.rows;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A sign, digits with at most one decimal point, and an optional exponent: what a spreadsheet
// reads as a number, not as a formula.
bool IsPlainNumber(const std::string& s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Counted on both sides of the point together, so "5." and ".5" pass while "." and "-" fail.
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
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

bool RunsAsFormula(const std::string& s) {
    if (s.empty() || std::string("=+-@\t\r").find(s[0]) == std::string::npos) return false;
    // "-" or "--", a revision or an empty mark, is text to a spreadsheet.
    if (s.find_first_not_of(s[0] == '-' ? "-" : s[0] == '+' ? "+" : "") == std::string::npos) return false;
    // "-4" is left alone, but "-4+A1" stops being a number at the second sign and counts as a
    // formula.
    return !IsPlainNumber(s);
}

// The text as a cell: a number when it is the plain decimal form of one, else text.
Cell Value(std::string text) {
    double v = 0;
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, v, std::chars_format::fixed);
    // The fixed format takes no exponent, so "2e3" stops at the "e" and stays text. from_chars
    // does accept "inf" and "nan", hence the test for a finite value.
    if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(v)) return Text(std::move(text));
    char back[400];
    auto [backEnd, backEc] = std::to_chars(back, back + sizeof back, v, std::chars_format::fixed);
    // Writing the number back must give the same text: "007" comes back as "7" and
    // "9007199254740993" as "9007199254740992", so both stay text and keep their digits.
    if (backEc != std::errc() || std::string_view(back, static_cast<std::size_t>(backEnd - back)) != text)
        return Text(std::move(text));
    return Number(std::move(text), v);
}

std::string CsvField(const std::string& text, char delimiter) {
    // find_first_of reads a C string here, so the array needs its closing zero.
    const char special[] = {delimiter, '"', '\r', '\n', '\0'};
    if (text.find_first_of(special) == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void CsvLine(std::string& out, const std::vector<Cell>& cells, bool raw, char delimiter, bool decimalComma) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) out += delimiter;
        const Cell& c = cells[i];
        // The apostrophe goes on before quoting, so it ends up inside the quotes when the field
        // needs them.
        std::string text = !raw && !c.isNumber && RunsAsFormula(c.text) ? "'" + c.text : c.text;
        if (c.isNumber && decimalComma)
            if (const std::size_t point = text.find('.'); point != std::string::npos) text[point] = ',';
        // Quoting comes last because the decimal comma can be the delimiter itself: 1.5 becomes
        // 1,5 and is then written as "1,5" in quotes.
        out += CsvField(text, delimiter);
    }
    out += "\r\n";
}

}  // namespace

Table DrawingRegister(const std::vector<const BcStFtInfo*>& entries) {
    // After the full file number, headed by what show calls them.
    static constexpr std::size_t kColumns[] = {
        DrawingFieldAt("pageNumber"), DrawingFieldAt("docTitle"),   DrawingFieldAt("pieces"),
        DrawingFieldAt("a1Sheets"),   DrawingFieldAt("revLabel"),   DrawingFieldAt("electronicFileName"),
        DrawingFieldAt("localPath"),  DrawingFieldAt("drawAuthor"), DrawingFieldAt("drawDesigner")};
    Table t;
    t.header = {"File number"};
    for (std::size_t at : kColumns) t.header.emplace_back(DrawingFieldOf(at).label);
    for (const BcStFtInfo* e : entries) {
        std::vector<Cell> row = {Text(U8(FullFileNumber(*e)))};
        for (std::size_t at : kColumns) {
            const Field<BcStFtInfo>& f = DrawingFieldOf(at);
            // Counts are numbers to a spreadsheet.
            if (f.kind == fields::Kind::kText) row.push_back(Text(FieldText(*e, f)));
            else row.push_back(Number(FieldText(*e, f), f.kind == fields::Kind::kReal ? f.Real(*e) : f.Integer(*e)));
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

Table ListRows(const std::vector<const BcStFtInfo*>& entries, ListKind kind, bool numberColumn) {
    std::vector<std::wstring> columns;
    std::map<std::wstring, std::size_t> position;
    // First pass: emplace succeeds only for a name not met before, which then takes the next free
    // column. Lists naming A, B and then B, C yield A, B, C.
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
            // Starts as empty text cells at full table width, so columns this list lacks stay
            // empty.
            std::vector<Cell> cells(first + columns.size());
            if (numberColumn) cells[0] = Text(U8(FullFileNumber(*e)));
            // Stops at the shorter of values and names. The lookup cannot throw, since the first
            // pass entered every name of these lists.
            for (int i = 0; i < row.values.GetSize() && i < rows.columnNames.GetSize(); ++i)
                cells[first + position.at(rows.columnNames[i])] = Value(U8(row.values[i]));
            t.rows.push_back(std::move(cells));
        }
    }
    return t;
}

std::string CsvText(const Table& table, bool raw, char delimiter, bool decimalComma) {
    std::string out;
    std::vector<Cell> header;
    // Headers are text cells, so unless raw is set a column name that looks like a formula gets
    // the apostrophe too.
    for (const std::string& h : table.header) header.push_back(Text(h));
    CsvLine(out, header, raw, delimiter, decimalComma);
    for (const auto& row : table.rows) CsvLine(out, row, raw, delimiter, decimalComma);
    return out;
}

}  // namespace kestrix::tool
