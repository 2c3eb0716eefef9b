#include "xlsx.h"

#include "files.h"
#include "text.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string_view>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kestrix::tool {
namespace {

namespace fs = std::filesystem;

// The writer only writes to a named file: a folder of our own in the system's temporary
// folder holds it (and the writer's own temporaries) until its bytes are read back.
constexpr std::string_view kScratchPrefix = "kestrix-xlsx-";

#ifndef _WIN32
// A run holds a lock on its scratch folder for as long as it lives; the lock ends with the
// process, so a folder nobody holds a lock on is left by a run that was killed.
int LockFolder(const fs::path& folder, bool wait) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the scratch folders of this user's killed runs. A folder younger than a minute is
// left alone: its run may not have taken its lock yet.
void RemoveDeadScratchFolders(const fs::path& base) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path folder = it->path();
        if (folder.filename().string().rfind(kScratchPrefix, 0) != 0) continue;
        struct stat st{};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        std::error_code timeError;
        const auto written = fs::last_write_time(folder, timeError);
        if (timeError || now - written < std::chrono::minutes(1)) continue;
        const int fd = LockFolder(folder, false);
        if (fd < 0) continue;  // a live run holds it
        std::error_code removeError;
        fs::remove_all(folder, removeError);
        ::close(fd);
    }
}
#endif

class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        const fs::path base = fs::temp_directory_path();
#ifndef _WIN32
        RemoveDeadScratchFolders(base);
#endif
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "%s%08x", kScratchPrefix.data(), static_cast<unsigned>(random()));
            std::error_code ec;
            if (fs::create_directory(base / name, ec)) {
                path_ = base / name;
                fs::permissions(path_, fs::perms::owner_all, ec);
#ifndef _WIN32
                lock_ = LockFolder(path_, true);
#endif
                return;
            }
        }
        throw std::runtime_error("cannot make a scratch folder in " + base.string());
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
#ifndef _WIN32
        if (lock_ >= 0) ::close(lock_);
#endif
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
#ifndef _WIN32
    int lock_ = -1;
#endif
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
