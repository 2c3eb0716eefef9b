#include "xlsx.h"

#include "files.h"
#include "text.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace kestrix::tool {
namespace {

namespace fs = std::filesystem;

// The writer only writes to a named file: a folder of our own in the system's temporary
// folder holds it (and the writer's own temporaries) until its bytes are read back.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "kestrix-xlsx-%08x", static_cast<unsigned>(random()));
            std::error_code ec;
            if (fs::create_directory(base / name, ec)) {
                path_ = base / name;
                fs::permissions(path_, fs::perms::owner_all, ec);
                return;
            }
        }
        throw std::runtime_error("cannot make a scratch folder in " + base.string());
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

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

void WriteSheet(lxw_workbook* book, lxw_format* bold, const std::string& name, const Table& table) {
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
}

}  // namespace

std::string Workbook(const std::vector<std::pair<std::string, Table>>& sheets) {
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
        for (const auto& [name, table] : sheets) WriteSheet(book, bold, name, table);
    } catch (...) {
        // Closing is the only way to free the workbook; what it writes goes with the folder.
        workbook_close(book);
        throw;
    }
    Check(workbook_close(book), "cannot write the workbook");
    return ReadInput(file);
}

}  // namespace kestrix::tool
