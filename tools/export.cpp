// kestrix export FILE [-o OUT]: the folio as JSON; with --csv drawings|eqp|mat the drawing
// register or the rows of one kind of list as CSV; with --xlsx all three as one workbook.
#include "commands.h"
#include "files.h"
#include "folio_model.h"
#include "json_model.h"
#include "tables.h"
#ifdef KESTRIX_TOOL_XLSX
#include "xlsx.h"
#endif

#include <memory>

namespace kestrix::tool {
namespace {

struct ExportOptions {
    std::string file;
    std::string output;
    std::string csv;
    bool xlsx = false;
    std::string drawing;
    bool bom = false;
    bool noBom = false;
    bool raw = false;
};

Table CsvTable(const std::string& kind, const std::vector<const BcStFtInfo*>& entries, bool numberColumn) {
    if (kind == "drawings") return DrawingRegister(entries);
    return ListRows(entries, kind == "eqp" ? ListKind::kEquipment : ListKind::kMaterial, numberColumn);
}

void Export(const ExportOptions& o) {
#ifndef KESTRIX_TOOL_XLSX
    if (o.xlsx) throw ToolError(o.output, "this kestrix is built without workbook export (the KESTRIX_TOOL_XLSX option)");
#endif
    BcStTtInfo folio = ReadFolioFile(o.file);
    std::string bytes;
    if (o.csv.empty() && !o.xlsx) {
        bytes = FolioToJson(folio).dump(2, ' ', false) + "\n";
        WriteOutput(o.output, bytes);
        return;
    }
    std::vector<const BcStFtInfo*> entries;
    if (!o.drawing.empty()) {
        const BcStFtInfo* e = FindDrawing(folio, kestrix::FromUtf8(o.drawing));
        if (e == nullptr) throw ToolError(o.file, "holds no drawing numbered " + o.drawing);
        entries.push_back(e);
    } else {
        for (const BcStFtInfo& e : folio.files) entries.push_back(&e);
    }
    if (o.xlsx) {
#ifdef KESTRIX_TOOL_XLSX
        // Every sheet names the drawing of each row, so that sheets can be sorted and filtered.
        bytes = Workbook({{"Drawings", DrawingRegister(entries)},
                          {"Equipment", ListRows(entries, ListKind::kEquipment, true)},
                          {"Materials", ListRows(entries, ListKind::kMaterial, true)}});
#endif
    } else {
        // Spreadsheet programs read UTF-8 without the mark in the local code page.
        if (!o.noBom) bytes = "\xEF\xBB\xBF";
        bytes += CsvText(CsvTable(o.csv, entries, o.drawing.empty()), o.raw);
    }
    WriteOutput(o.output, bytes);
}

}  // namespace

void RegisterExport(CLI::App& app) {
    auto o = std::make_shared<ExportOptions>();
    CLI::App* cmd = app.add_subcommand(
        "export", "Write the whole folio as JSON, the drawing register or a kind of list as CSV, or all as a workbook");
    cmd->add_option("FILE", o->file, "Data file")->required();
    CLI::Option* output = cmd->add_option(
        "-o,--output", o->output, "Write to this file instead of standard output (replaced only once all is written)");
    CLI::Option* csv =
        cmd->add_option("--csv", o->csv,
                        "Write the drawing register (drawings), or the rows of the equipment (eqp) or material (mat) "
                        "lists, as CSV")
            ->check(CLI::IsMember({"drawings", "eqp", "mat"}));
    // The option is there in every build, so that scripts and completion see one tool; a build
    // without workbooks says so when it is used.
    cmd->add_flag("--xlsx", o->xlsx,
                  "Write a workbook with the drawing register, the equipment lists and the material lists as three "
                  "sheets (needs -o)")
        ->excludes(csv)
        ->needs(output);
    cmd->add_option("--drawing", o->drawing, "With --csv or --xlsx: only this drawing (its file number as show prints it)");
    CLI::Option* noBom =
        cmd->add_flag("--no-bom", o->noBom, "With --csv: leave out the UTF-8 byte-order mark that starts the file")
            ->needs(csv);
    cmd->add_flag("--bom", o->bom, "With --csv: start with the UTF-8 byte-order mark (the default)")
        ->needs(csv)
        ->excludes(noBom);
    cmd->add_flag("--raw", o->raw,
                  "With --csv: write cells as they are, also those a spreadsheet would run as a formula "
                  "(otherwise they get a leading ')")
        ->needs(csv);
    cmd->callback([o] {
        if (!o->drawing.empty() && o->csv.empty() && !o->xlsx)
            throw CLI::ValidationError("--drawing", "needs --csv or --xlsx");
        Run(o->file, [&] { Export(*o); });
    });
}

}  // namespace kestrix::tool
