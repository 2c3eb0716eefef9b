// kestrix export FILE [-o OUT] [--csv eqp|mat [--drawing NUMBER] [--bom]]: the folio as JSON,
// or the rows of one kind of list as CSV.
#include "tools/commands.h"
#include "tools/files.h"
#include "tools/folio_model.h"
#include "tools/json_model.h"

#include <map>
#include <memory>

namespace kestrix::tool {
namespace {

// One CSV field, quoted when it holds a comma, a quote or a line break (RFC 4180).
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

std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += CsvField(fields[i]);
    }
    return line + "\r\n";
}

const BcStRowDataS& RowsOf(const BcStFtInfo& entry, bool equipment) {
    return equipment ? entry.sbTable.rows : entry.clTable.rows;
}

// The CSV of one drawing's list, or of every drawing's with a leading file-number column. Lists
// of different drawings may name different columns: the header is their union, in order of
// first appearance, and a row has an empty field under a column its list does not have.
std::string ListCsv(const std::vector<const BcStFtInfo*>& entries, bool equipment, bool numberColumn) {
    std::vector<std::wstring> columns;
    std::map<std::wstring, std::size_t> position;
    for (const BcStFtInfo* e : entries)
        for (const std::wstring& name : RowsOf(*e, equipment).columnNames)
            if (position.emplace(name, columns.size()).second) columns.push_back(name);

    std::string out;
    std::vector<std::string> header;
    if (numberColumn) header.emplace_back("File number");
    for (const std::wstring& c : columns) header.push_back(U8(c));
    out += CsvLine(header);
    for (const BcStFtInfo* e : entries) {
        const BcStRowDataS& rows = RowsOf(*e, equipment);
        for (const BcStRowData& row : rows) {
            std::vector<std::string> fields(columns.size());
            for (int i = 0; i < row.values.GetSize() && i < rows.columnNames.GetSize(); ++i)
                fields[position.at(rows.columnNames[i])] = U8(row.values[i]);
            if (numberColumn) fields.insert(fields.begin(), U8(FullFileNumber(*e)));
            out += CsvLine(fields);
        }
    }
    return out;
}

struct ExportOptions {
    std::string file;
    std::string output;
    std::string csv;
    std::string drawing;
    bool bom = false;
};

void Export(const ExportOptions& o) {
    BcStTtInfo folio = ReadFolioFile(o.file);
    std::string bytes;
    if (o.csv.empty()) {
        bytes = FolioToJson(folio).dump(2, ' ', false) + "\n";
    } else {
        std::vector<const BcStFtInfo*> entries;
        if (!o.drawing.empty()) {
            const BcStFtInfo* e = FindDrawing(folio, kestrix::FromUtf8(o.drawing));
            if (e == nullptr) throw ToolError(o.file, "holds no drawing numbered " + o.drawing);
            entries.push_back(e);
        } else {
            for (const BcStFtInfo& e : folio.files) entries.push_back(&e);
        }
        if (o.bom) bytes = "\xEF\xBB\xBF";
        bytes += ListCsv(entries, o.csv == "eqp", o.drawing.empty());
    }
    WriteOutput(o.output, bytes);
}

}  // namespace

void RegisterExport(CLI::App& app) {
    auto o = std::make_shared<ExportOptions>();
    CLI::App* cmd = app.add_subcommand("export", "Write the whole folio as JSON, or the rows of one kind of list as CSV");
    cmd->add_option("FILE", o->file, "Data file")->required();
    cmd->add_option("-o,--output", o->output, "Write to this file instead of standard output (replaced only once all is written)");
    CLI::Option* csv = cmd->add_option("--csv", o->csv, "Write the rows of the equipment (eqp) or material (mat) lists as CSV")
                           ->check(CLI::IsMember({"eqp", "mat"}));
    cmd->add_option("--drawing", o->drawing, "With --csv: only this drawing's rows (its file number as show prints it)")
        ->needs(csv);
    cmd->add_flag("--bom", o->bom, "With --csv: start with a UTF-8 byte-order mark, for spreadsheet programs")->needs(csv);
    cmd->callback([o] { Run(o->file, [&] { Export(*o); }); });
}

}  // namespace kestrix::tool
